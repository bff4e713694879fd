#include <string>
#include <vector>

#include "framework/buttons.h"
#include "framework/tests/controls_fixture.h"

using namespace controls_test;

namespace {

// A 40 x 20 button at (100, 100) whose picture has three frames side by side.
class Buttons : public ControlWindow {
protected:
    void SetUp() override {
        ControlWindow::SetUp();
        Clock(10000);
        button = Add(new PushButton(5, window, &listener, 100, 100, 40, 20, -1, kHasDisabledFrame));
        button->SetMedia(&picture, 0, 0);
    }
    void TearDown() override {
        button->ClearMedia();
        ControlWindow::TearDown();
    }
    // The frame the picture last drew, from its source point.
    int32_t LastFrame() const { return picture.drawn.empty() ? -1 : picture.drawn.back().sourceX / 41; }
    // Holds the pointer at (x, y) from `from` to `to` ms, one delivery a millisecond, and
    // gives the ticks at which the listener heard a command.
    std::vector<uint32_t> Hold(int32_t x, int32_t y, uint32_t from, uint32_t to) {
        std::vector<uint32_t> ticks;
        for (uint32_t t = from; t < to; ++t) {
            Clock(t);
            size_t before = listener.log.size();
            Move(x, y);
            if (listener.log.size() > before) ticks.push_back(t);
        }
        return ticks;
    }

    Commands listener;
    BitmapPicture picture{123, 20};
    PushButton* button = nullptr;
};

}  // namespace

TEST_F(Buttons, HoldingRepeatsThePressCommandAndLeavingPausesIt) {
    button->SetCommand(1, 7, 0);
    Press(110, 110);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"7 0"}));
    EXPECT_EQ(LastFrame(), 1);
    // More than 500 ms after the press, then more than 100 ms after each repeat.
    EXPECT_EQ(Hold(110, 110, 10000, 11000), (std::vector<uint32_t>{10501, 10602, 10703, 10804, 10905}));
    EXPECT_EQ(Hold(300, 300, 11000, 12000), std::vector<uint32_t>{});
    EXPECT_EQ(LastFrame(), 0);
    EXPECT_EQ(Hold(110, 110, 12000, 12700), (std::vector<uint32_t>{12501, 12602}));
    EXPECT_EQ(LastFrame(), 1);
    listener.log.clear();
    Release(110, 110);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"0 0"}));
    EXPECT_EQ(LastFrame(), 0);
    EXPECT_FALSE(IsTracking());
}

TEST_F(Buttons, WhatAReleaseSendsAndPlays) {
    struct Case {
        bool inside, withListener, clickSound;
        int32_t releaseCommand;
        std::vector<std::string> sent;
        int clicks;
    };
    const Case cases[] = {
        {true, true, true, 0, {"0 3"}, 1},    {true, true, true, 9, {"9 3"}, 1},
        {false, true, true, 0, {}, 0},        {false, true, true, 9, {"9 3"}, 1},
        {true, false, true, 0, {}, 0},        {true, false, true, 9, {}, 1},
        {false, false, true, 9, {}, 1},       {true, true, false, 0, {"0 3"}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.inside << k.withListener << k.clickSound << " " << k.releaseCommand);
        listener.log.clear();
        CountingSound::plays = 0;
        button->listener = k.withListener ? &listener : nullptr;
        button->SetCommand(0, k.releaseCommand, 3);
        button->EnableClickSound(k.clickSound);
        Press(110, 110);
        Move(k.inside ? 120 : 10, 110);
        Release(k.inside ? 120 : 10, 110);
        EXPECT_EQ(listener.log, k.sent);
        EXPECT_EQ(CountingSound::plays, k.clicks);
        EXPECT_FALSE(button->pressed);
        EXPECT_EQ(LastFrame(), 0);
    }
}

TEST_F(Buttons, DisabledFrameWhenThePictureHasOne) {
    struct Case {
        uint32_t layout;
        int32_t sourceX, sourceY;
    };
    // Frame 2 lies two frames and two separating pixels from the source point.
    const Case cases[] = {{kHasDisabledFrame, 82, 0}, {kHasDisabledFrame | kFramesStacked, 0, 42}, {0, 0, 0},
                          {kFramesStacked, 0, 0}};
    for (const Case& k : cases) {
        button->frameLayout = k.layout;
        button->SetEnabled(true, 0);
        Press(110, 110);
        button->SetEnabled(false, 2);  // while pressed: the press ends
        EXPECT_FALSE(button->pressed);
        ASSERT_FALSE(picture.drawn.empty());
        EXPECT_EQ(picture.drawn.back().sourceX, k.sourceX) << k.layout;
        EXPECT_EQ(picture.drawn.back().sourceY, k.sourceY) << k.layout;
        EXPECT_EQ(picture.drawn.back().width, 40);
        Release(110, 110);
    }
}

TEST_F(Buttons, CommandZeroFlashesThePressedFrameAndSendsNothing) {
    win32::SetSteppingClock(50000, 1);  // the flash waits on the clock
    picture.drawn.clear();
    button->Command(0, 0);
    ASSERT_EQ(picture.drawn.size(), 2u);
    EXPECT_EQ(picture.drawn[0].sourceX, 41);
    EXPECT_EQ(picture.drawn[1].sourceX, 0);
    uint32_t shown = picture.drawn[1].tick - picture.drawn[0].tick;
    EXPECT_GE(shown, 200u);
    EXPECT_LT(shown, 210u);
    EXPECT_TRUE(listener.log.empty());
    EXPECT_EQ(CountingSound::plays, 1);
    button->Command(12, 4);  // any other command goes to the listener
    EXPECT_EQ(listener.log, (std::vector<std::string>{"12 4"}));
}
