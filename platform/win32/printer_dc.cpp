// The printer: a context on a white A4 page bitmap at 300 dpi; a document is a PDF file that
// receives each finished page at its physical size.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/win32/gdi_internal.h"

extern char** environ;

namespace win32 {

namespace gdi {

namespace {

constexpr int kDotsPerInch = 300;
// 210 mm / 25.4 * 300 is 2480.3 and 297 mm / 25.4 * 300 is 3507.9, which gives the pixel sizes
// below.
constexpr int kWidthMm = 210, kHeightMm = 297;
// The page in pixels, the millimetres at 300 dpi rounded.
constexpr int kWidthPixels = 2480, kHeightPixels = 3508;
constexpr double kPointsPerInch = 72.0;

// Set by each successful StartDoc and kept outside the job, so the path can still be asked for
// after the context is deleted.
std::string g_lastFile;

// The first variable that is set and not empty wins. With neither, HOME=/home/u gives
// /home/u/Documents, and a missing HOME gives /tmp/Documents.
std::string DocumentsFolder() {
    if (const char* folder = std::getenv("KV3_DOCUMENTS_DIR"); folder && *folder) return folder;
    if (const char* folder = std::getenv("XDG_DOCUMENTS_DIR"); folder && *folder) return folder;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/Documents";
}

// The document's letters and digits, and the time.
std::string DocumentFile(const char* name) {
    std::string file;
    // Any other byte becomes an underscore, so a slash in the name cannot point into another
    // folder: "Plan A/1" becomes "Plan_A_1". The cast is needed because isalnum is undefined for
    // negative char values.
    for (const char* p = name; p && *p; ++p) file += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    if (file.empty()) file = "Document";
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", std::localtime(&now));
    return file + stamp + ".pdf";
}

// Waits for the program and returns its exit code, or -1 when it could not be started or was ended
// by a signal. The strings are taken by value because args holds pointers into them, which must
// stay valid until the spawn.
int RunQuietly(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Queues the finished PDF when both tools are found and lpstat exits with 0. Otherwise nothing is
// printed and the PDF is the whole result; the outcome of lp is not reported either.
void HandToPrinter(const std::string& file, const std::string& title) {
    std::string lpstat = FindOnPath("lpstat"), lp = FindOnPath("lp");
    if (lpstat.empty() || lp.empty() || RunQuietly({lpstat, "-d"}) != 0) return;
    RunQuietly({lp, "-t", title.empty() ? "Document" : title, file});
}

}  // namespace

// Owned by the context through dc->printer. A non-null pdf means a document is open: StartDoc sets
// it, EndDoc and AbortDoc clear it, and the page functions refuse to work without it.
struct PrinterJob {
    HBITMAP page = nullptr;
    // Selected back into the context before the page bitmap is deleted.
    HGDIOBJ previousBitmap = nullptr;
    ABORTPROC abort = nullptr;
    cairo_surface_t* pdf = nullptr;
    std::string file, title;
    bool pageOpen = false;
};

HDC CreatePrinterDC(const char* device) {
    if (!device || strcasecmp(device, "PDF") != 0) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so its first row in memory is the top of the
    // page, the order in which cairo reads it in EndPage.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidthPixels, -kHeightPixels, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    auto* job = new PrinterJob;
    job->page = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!job->page) {
        delete job;
        DeleteDC(dc);
        return nullptr;
    }
    job->previousBitmap = SelectObject(dc, job->page);
    dc->printer = job;
    PatBlt(dc, 0, 0, kWidthPixels, kHeightPixels, WHITENESS);
    return dc;
}

// The depth is given as 24 because that many bits carry colour, although a page pixel takes 32
// bits in memory. Unlisted indexes answer 0.
int PrinterDeviceCaps(const PrinterJob&, int index) {
    switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZSIZE: return kWidthMm;
        case VERTSIZE: return kHeightMm;
        case HORZRES: return kWidthPixels;
        case VERTRES: return kHeightPixels;
        case LOGPIXELSX:
        case LOGPIXELSY: return kDotsPerInch;
        case BITSPIXEL: return 24;
        case PLANES: return 1;
        case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHDIB;
        default: return 0;
    }
}

// Expects a context that has a job. The old bitmap goes back in before DeleteObject because GDI
// does not delete a bitmap that is still selected.
void FreePrinterJob(HDC dc) {
    PrinterJob* job = dc->printer;
    dc->printer = nullptr;
    if (job->pdf) cairo_surface_destroy(job->pdf);
    SelectObject(dc, job->previousBitmap);
    DeleteObject(job->page);
    delete job;
}

}  // namespace gdi

using gdi::PrinterJob;

namespace {

// Null for a dead context and for one that is not a printer, so the functions below need a single
// test for both.
PrinterJob* Job(HDC dc) { return gdi::LiveDc(dc) ? dc->printer : nullptr; }

}  // namespace

int StartDoc(HDC dc, const DOCINFO* info) {
    PrinterJob* job = Job(dc);
    if (!job || job->pdf) return SP_ERROR;
    const char* name = info && info->lpszDocName ? info->lpszDocName : "";
    std::string file;
    if (info && info->lpszOutput && *info->lpszOutput) {
        file = info->lpszOutput;
    } else {
        std::string folder = gdi::DocumentsFolder();
        // The result is ignored because the folder usually exists; if it could not be made,
        // creating the PDF fails and is caught by the status test.
        mkdir(folder.c_str(), 0755);
        file = folder + "/" + gdi::DocumentFile(name);
    }
    constexpr double kMmPerInch = 25.4;
    // The size is in points: 210 / 25.4 * 72 is about 595.28 and 297 / 25.4 * 72 about 841.89.
    cairo_surface_t* pdf = cairo_pdf_surface_create(file.c_str(), gdi::kWidthMm / kMmPerInch * gdi::kPointsPerInch,
                                                    gdi::kHeightMm / kMmPerInch * gdi::kPointsPerInch);
    // cairo returns an error surface rather than null, so the status has to be asked, and the
    // error surface is released like any other.
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pdf);
        return SP_ERROR;
    }
    // The job changes only after the surface is known to be good, so a failed StartDoc can be
    // tried again.
    job->pdf = pdf;
    job->file = file;
    job->title = name;
    gdi::g_lastFile = file;
    return 1;
}

int StartPage(HDC dc) {
    PrinterJob* job = Job(dc);
    if (!job || !job->pdf || job->pageOpen) return SP_ERROR;
    job->pageOpen = true;
    // Every page starts on white paper with a fresh mapping.
    dc->state.mapMode = MM_TEXT;
    dc->state.viewport = {0, 0};
    SelectClipRgn(dc, nullptr);
    // The fill comes last because it is subject to the mapping, origin and clip region reset
    // above; an old clip would leave parts of the previous page.
    PatBlt(dc, 0, 0, gdi::kWidthPixels, gdi::kHeightPixels, WHITENESS);
    return 1;
}

int EndPage(HDC dc) {
    PrinterJob* job = Job(dc);
    if (!job || !job->pdf || !job->pageOpen) return SP_ERROR;
    // Cleared before the output is tried, so a new page can be started even if this one fails.
    job->pageOpen = false;
    DIBSECTION section{};
    GetObject(job->page, sizeof section, &section);
    // The image uses the page bitmap's own memory without a copy, so it must be released before
    // that bitmap is.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(section.dsBm.bmBits), CAIRO_FORMAT_RGB24, gdi::kWidthPixels, gdi::kHeightPixels,
        section.dsBm.bmWidthBytes);
    cairo_t* cr = cairo_create(job->pdf);
    // 72 / 300 is 0.24, so the 2480 pixels across become 595.2 points and fill the paper's width.
    double scale = gdi::kPointsPerInch / gdi::kDotsPerInch;
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    // A cairo context keeps its first error, so one test after the last call covers all the
    // drawing steps.
    bool written = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    if (!written) return SP_ERROR;
    // The procedure is asked after the page has gone out. A zero answer is reported as
    // SP_APPABORT, but the document stays open until EndDoc or AbortDoc.
    if (job->abort && !job->abort(dc, 0)) return SP_APPABORT;
    return 1;
}

int EndDoc(HDC dc) {
    PrinterJob* job = Job(dc);
    if (!job || !job->pdf) return SP_ERROR;
    if (job->pageOpen) EndPage(dc);
    // Finishing writes the end of the PDF, so the status is read after it, and before the surface
    // is released.
    cairo_surface_finish(job->pdf);
    bool written = cairo_surface_status(job->pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(job->pdf);
    job->pdf = nullptr;
    if (!written) return SP_ERROR;
    gdi::HandToPrinter(job->file, job->title);
    return 1;
}

int AbortDoc(HDC dc) {
    PrinterJob* job = Job(dc);
    if (!job || !job->pdf) return SP_ERROR;
    // Releasing the surface closes the file, which is why the removal comes afterwards.
    cairo_surface_destroy(job->pdf);
    job->pdf = nullptr;
    job->pageOpen = false;
    std::remove(job->file.c_str());
    return 1;
}

int SetAbortProc(HDC dc, ABORTPROC procedure) {
    PrinterJob* job = Job(dc);
    if (!job) return SP_ERROR;
    job->abort = procedure;
    return 1;
}

// The pointer is good until the next StartDoc assigns a new path; before the first document it
// points to an empty string.
const char* LastPrintedFile() { return gdi::g_lastFile.c_str(); }

}  // namespace win32
