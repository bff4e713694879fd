// Printed PDF files read back by poppler's pdfinfo and pdftoppm.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "testing/rgb_png.h"
#include "testing/run_program.h"

namespace testing_support {

struct PdfInfo {
    int pages = 0;
    double widthPoints = 0, heightPoints = 0;  // of the first page
};

inline PdfInfo ReadPdfInfo(const std::string& file) {
    PdfInfo info;
    ProgramRun run = RunProgram({"/usr/bin/pdfinfo", file}, {});
    if (run.exitCode != 0) return info;
    size_t at = run.output.find("Pages:");
    if (at != std::string::npos) std::sscanf(run.output.c_str() + at, "Pages: %d", &info.pages);
    at = run.output.find("Page size:");
    if (at != std::string::npos)
        std::sscanf(run.output.c_str() + at, "Page size: %lf x %lf", &info.widthPoints, &info.heightPoints);
    return info;
}

struct PageArea {
    int x = 0, y = 0, width = 0, height = 0;  // pixels at the rendering's resolution; 0 x 0: all
};

// Page `page` (from 1) at `dpi`, or the area of it, as pdftoppm renders it; false when it
// cannot.
inline bool RenderPdfPage(const std::string& file, int page, int dpi, const std::string& pngStem,
                          testing_png::Rgb& out, PageArea area = {}) {
    std::string p = std::to_string(page);
    std::vector<std::string> argv = {"/usr/bin/pdftoppm", "-png", "-singlefile", "-r", std::to_string(dpi), "-f", p,
                                     "-l", p};
    if (area.width > 0 && area.height > 0)
        argv.insert(argv.end(), {"-x", std::to_string(area.x), "-y", std::to_string(area.y), "-W",
                                 std::to_string(area.width), "-H", std::to_string(area.height)});
    argv.insert(argv.end(), {file, pngStem});
    ProgramRun run = RunProgram(argv, {});
    return run.exitCode == 0 && testing_png::ReadPng(pngStem + ".png", out);
}

}  // namespace testing_support
