/*
 * Checks one open and close cycle of the render library: the open flag follows each call, a shape
 * is found by its bare name under the media root, and the engine stops answering after the close.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/settings.h"
#include "platform/renderware/rwl20.h"
#include "platform/win32/kernel.h"
#include "station/render_library.h"
#include "testing/temp_folder.h"

using testing_support::TempFolder;

TEST(RenderLibrary, OpensOnceWithTheMediaTextureFolderInTheShapePath) {
    TempFolder media;
    media.Write("MEDIA/SCRIPTS/TEXTURE/MARKER.SHP", "clumpbegin\ntag 9\nclumpend\n");
    std::string root = win32::WindowsPath(media.path()) + "\\";
    std::strncpy(framework::cdPath, root.c_str(), framework::kPathSize - 1);
    EXPECT_FALSE(station::IsRenderWareOpen());
    station::CloseRenderWare();  // closing a closed engine does nothing
    ASSERT_TRUE(station::OpenRenderWare());
    EXPECT_TRUE(station::IsRenderWareOpen());
    // The lower-case name has to reach MARKER.SHP, and tag 9 shows that this file was read.
    RwClump* c = RwReadShape("marker.shp");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(RwGetClumpTag(c), 9);
    RwDestroyClump(c);
    // A second open leaves the engine as it is.
    ASSERT_TRUE(station::OpenRenderWare());
    // One close ends both opens, as they are not counted.
    station::CloseRenderWare();
    EXPECT_FALSE(station::IsRenderWareOpen());
    int32_t depth = 0;
    EXPECT_FALSE(RwGetDeviceInfo(rwRENDERDEPTH, &depth, 4));  // the engine is closed
    framework::cdPath[0] = '\0';
}
