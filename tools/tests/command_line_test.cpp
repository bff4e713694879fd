// Every tool answers --help and -h with its usage, and takes no option-looking word for a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

std::vector<std::string> Tools() {
    std::vector<std::string> tools;
    std::stringstream list(KV3_TOOLS);
    for (std::string path; std::getline(list, path, '|');)
        if (!path.empty()) tools.push_back(path);
    return tools;
}

TEST(ToolCommandLines, HelpPrintsTheUsageAndSucceeds) {
    for (const std::string& tool : Tools())
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(tool + " " + help);
            auto run = testing_support::RunProgram({tool, help}, {}, 20000);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.output.rfind("usage: ", 0), 0u) << run.output;
        }
}

TEST(ToolCommandLines, AnOptionIsNeverTakenForAPath) {
    testing_support::TempFolder dir;
    for (const std::string& tool : Tools()) {
        SCOPED_TRACE(tool);
        // In the folder, so that a file named after the option would show.
        auto run = testing_support::RunProgram(
            {"sh", "-c", "cd '" + (dir / "") + "' && exec \"$0\" --colour \"$0\"", tool}, {},
            20000);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.errors.find("usage: "), std::string::npos) << run.errors;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "")) << "it wrote a file";
    }
}

}  // namespace
