/*
 * Drives panes, groups, resources and timed media directly and compares what they do with exact
 * expected values. Recorder and Picture write the events and draw calls that reach them into
 * string logs, so a missing, extra or misplaced entry makes a test fail. Children and resources
 * are made with new and left to the group they are added to, while listeners, media and logs live
 * on the stack. Tests that depend on time passing set the clock by hand and put the real one back
 * at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/media.h"
#include "framework/pane_group.h"
#include "framework/registry.h"
#include "platform/win32/kernel.h"

using namespace framework;

namespace {

// Commands are logged as "command 5 9" and notifications as sender id and code, so "7:2" is code 2
// from pane 7.
struct Recorder : CommandTarget {
    std::vector<std::string> log;
    void Command(int32_t cmd, int32_t arg) override {
        log.push_back("command " + std::to_string(cmd) + " " + std::to_string(arg));
    }
    void Notify(int32_t code, Pane* sender) override {
        log.push_back(std::to_string(sender->id) + ":" + std::to_string(code));
    }
};

MouseEvent At(int x, int y) { return {x, y, x, y, 0, 0}; }

// A hit mask whose bits come from rows of '#' and '.'.
HGLOBAL Mask(const std::vector<std::string>& rows, bool bottomUp = false) {
    int32_t width = static_cast<int32_t>(rows[0].size()), height = static_cast<int32_t>(rows.size());
    // Rows are padded to whole 16-bit words: 20 pixels give (35 / 16) * 2 = 4 bytes, 4 pixels give
    // 2.
    int32_t bytes = ((width + 15) / 16) * 2;
    HGLOBAL block = AllocHandle(sizeof(HitMaskHeader) + static_cast<uint32_t>(bytes * height));
    auto* header = static_cast<HitMaskHeader*>(LockHandle(block));
    *header = {width, height, bytes, bottomUp ? 1 : 0, 0, 0};
    // The loop below only sets bits, so clear pixels rely on the block starting out as zeros. The
    // leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1.
    auto* bits = reinterpret_cast<uint8_t*>(header + 1);
    for (int32_t y = 0; y < height; ++y) {
        int32_t row = bottomUp ? height - 1 - y : y;
        for (int32_t x = 0; x < width; ++x)
            if (rows[y][x] == '#') bits[row * bytes + x / 8] |= 0x80 >> (x % 8);
    }
    UnlockHandle(block);
    return block;
}

// A picture that records what it was asked to draw.
struct Picture : TimedMedia {
    explicit Picture(std::vector<std::string>* log, const char* name, int32_t duration = 0)
        : log(log), label(name) {
        SetDuration(duration);
    }
    // The source point and the mask are left out of the log, so a test sees only the target
    // rectangle.
    bool Draw(Port&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t, int32_t, HGLOBAL) override {
        log->push_back(label + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                       std::to_string(h));
        return true;
    }
    std::vector<std::string>* log;
    std::string label;
};

struct Loadable : Resource {
    Loadable(int32_t id, bool works, std::vector<int32_t>* loaded) : Resource(id), works(works), loaded(loaded) {}
    bool Load() override {
        // Logged before the result is returned, so a failed attempt appears in the list too.
        loaded->push_back(id);
        return works;
    }
    bool works;
    std::vector<int32_t>* loaded;
};

struct Screen : ResourcePaneGroup {
    using ResourcePaneGroup::ResourcePaneGroup;
    void ResourceFailed(Resource* r) override { failed = r->id; }
    int32_t failed = -1;
};

// The pane comes from new: the group it is added to, or else the test itself, has to delete it.
Pane* Shown(int32_t id, int x, int y, int w, int h, CommandTarget* listener = nullptr) {
    auto* pane = new Pane(id, nullptr, listener, x, y, w, h, 1);
    pane->SetVisible(true, 0);
    pane->SetEnabled(true, 0);
    return pane;
}

}  // namespace

TEST(Pane, EventMaskChoosesWhatTheListenerHears) {
    Recorder listener;
    Pane pane(7, nullptr, &listener, 0, 0, 10, 10, -1);
    // An event with code n passes when bit n is set: 0x1C is 4 + 8 + 16, so codes 2, 3 and 4 reach
    // the listener while down, leave and finished are held back.
    pane.eventMask = 0x1C;  // up, enter, move
    MouseEvent e = At(1, 1);
    pane.OnMouseDown(e);
    pane.OnMouseUp(e);
    pane.OnMouseEnter(e);
    pane.OnMouseMove(e);
    pane.OnMouseLeave();
    pane.OnPlaybackFinished();
    EXPECT_EQ(listener.log, (std::vector<std::string>{"7:2", "7:3", "7:4"}));
    // Commands are passed on whatever the event mask says.
    pane.Command(5, 9);
    EXPECT_EQ(listener.log.back(), "command 5 9");
}

TEST(Pane, PointsOnTheRightAndBottomEdgesAreOutside) {
    // The last two measures are a size, so the pane covers x 10 to 39 and y 20 to 59.
    Pane pane(1, nullptr, nullptr, 10, 20, 30, 40, -1);
    EXPECT_TRUE(pane.ContainsPoint(10, 20));
    EXPECT_TRUE(pane.ContainsPoint(39, 59));
    EXPECT_FALSE(pane.ContainsPoint(40, 30));
    EXPECT_FALSE(pane.ContainsPoint(20, 60));
}

TEST(Pane, HitMasksDecideInsideTheRectangle) {
    for (bool bottomUp : {false, true}) {
        Pane pane(1, nullptr, nullptr, 100, 100, 20, 3, -1);
        // The rows differ, so reading a bottom-up mask the wrong way round shows: (119, 102) is
        // mask pixel (19, 2), which is set, while (19, 0) is clear.
        pane.hitMask = Mask({"#.........#.........", "..........#########.", "...................#"}, bottomUp);
        struct Case { int x, y; bool hit; };
        const Case cases[] = {{100, 100, true}, {101, 100, false}, {110, 100, true}, {110, 101, true},
                              {118, 101, true}, {119, 101, false}, {119, 102, true}, {100, 102, false}};
        for (const Case& k : cases) EXPECT_EQ(pane.ContainsPoint(k.x, k.y), k.hit) << k.x << "," << k.y;
    }
    // A mask narrower than the pane: the rest of the pane is no hit.
    Pane narrow(1, nullptr, nullptr, 0, 0, 20, 1, -1);
    // The stored row has room for 16 bits, but the width of 4 in the header is what counts.
    narrow.hitMask = Mask({"####"});
    EXPECT_TRUE(narrow.ContainsPoint(3, 0));
    EXPECT_FALSE(narrow.ContainsPoint(4, 0));
    // A mask that cannot be locked decides nothing: the rectangle alone holds.
    Pane lost(1, nullptr, nullptr, 0, 0, 20, 1, -1);
    lost.hitMask = Mask({"...."});
    EXPECT_FALSE(lost.ContainsPoint(1, 0));
    // Freed while the pane still holds the handle, so that the next lock fails.
    win32::GlobalFree(lost.hitMask);
    EXPECT_TRUE(lost.ContainsPoint(1, 0));
    EXPECT_FALSE(lost.ContainsPoint(20, 0));
    // The pane must not keep the freed handle when it is destroyed.
    lost.hitMask = nullptr;
}

TEST(Pane, ActivePaneTableHoldsTen) {
    std::vector<Pane*> panes;
    for (int i = 0; i < 11; ++i) panes.push_back(new Pane(i, nullptr, nullptr, 0, 0, 1, 1, -1));
    // The table is shared by the whole program, so ten free slots here depend on earlier tests
    // having emptied it.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(panes[i]->Start());
    EXPECT_TRUE(panes[3]->Start());  // already there: still one slot
    std::vector<std::string> log;
    Picture picture(&log, "p", 1000);
    // A picture with a length can really play, so a refused Start that still set it going would
    // show.
    panes[10]->SetMedia(&picture, 0, 0);
    EXPECT_FALSE(panes[10]->Start());
    EXPECT_FALSE(picture.IsPlaying());  // the media was not started
    // Taken off before the pane is deleted, because the picture lives on the test's stack.
    panes[10]->ClearMedia();
    for (Pane* p : panes) delete p;  // leaving the table as they go
    for (Pane* slot : activePanes) EXPECT_EQ(slot, nullptr);
}

TEST(Pane, PollWithoutMediaStopsAndReportsOnce) {
    Recorder listener;
    Pane pane(4, nullptr, &listener, 0, 0, 1, 1, -1);
    pane.eventMask = 1 << kPlaybackFinished;
    ASSERT_TRUE(pane.Start());
    // With no media there is nothing left to play, so this Poll returns true, sends code 6 and
    // takes the pane out of the table.
    EXPECT_TRUE(pane.Poll());
    EXPECT_EQ(listener.log, (std::vector<std::string>{"4:6"}));
    for (Pane* slot : activePanes) EXPECT_NE(slot, &pane);
}

TEST(PaneGroup, DrawsFirstToLastAndFindsLastToFirst) {
    std::vector<std::string> log;
    Picture a(&log, "A"), b(&log, "B"), c(&log, "C");
    PaneGroup group(0, nullptr, nullptr, 0, 0, 100, 100);
    group.SetVisible(true, 0);
    group.SetEnabled(true, 0);
    Pane* pa = Shown(1, 10, 10, 50, 50);
    Pane* pb = Shown(2, 20, 20, 50, 50);
    Pane* pc = Shown(3, 30, 30, 90, 90);  // reaches outside the group
    pa->SetMedia(&a, 0, 0);
    pb->SetMedia(&b, 0, 0);
    pc->SetMedia(&c, 0, 0);
    group.AddChild(pa);
    group.AddChild(pb);
    group.AddChild(pc);
    Port port;
    group.Draw(port, {0, 0, 100, 100});
    // The third child spans 30 to 120 and is cut at the group's edge, leaving 100 - 30 = 70.
    EXPECT_EQ(log, (std::vector<std::string>{"A 0,0 50x50", "B 0,0 50x50", "C 0,0 70x70"}));
    log.clear();
    group.Draw(port, {0, 0, 25, 25});  // only what meets the rectangle, in each child's coordinates
    // The rectangle ends at 25: A starts at 10 and gets 15 pixels, B starts at 20 and gets 5, C
    // starts at 30 and is not drawn.
    EXPECT_EQ(log, (std::vector<std::string>{"A 0,0 15x15", "B 0,0 5x5"}));

    MouseEvent e = At(40, 40);
    // All three children cover (40, 40); the last one is drawn on top and wins.
    EXPECT_EQ(group.FindPaneAt(e), pc);
    e = At(5, 5);
    EXPECT_EQ(group.FindPaneAt(e), &group);
    e = At(110, 110);
    EXPECT_EQ(group.FindPaneAt(e), nullptr);
    group.SetEnabled(false, 0);
    e = At(40, 40);
    // A disabled group answers for itself and does not pass the search on to its children.
    EXPECT_EQ(group.FindPaneAt(e), &group);
    for (Pane* p : {pa, pb, pc}) p->ClearMedia();
}

TEST(PaneGroup, MovingAGroupMovesItsChildren) {
    PaneGroup outer(0, nullptr, nullptr, 10, 20, 200, 200);
    auto* inner = new PaneGroup(1, nullptr, nullptr, 20, 30, 100, 100);
    Pane* leaf = Shown(2, 30, 50, 5, 5);
    inner->AddChild(leaf);
    outer.AddChild(inner);
    // Child rectangles are not relative to their parent, so the shift of (-10, -20) has to reach
    // both levels: the leaf goes from (30, 50) to (20, 30).
    outer.SetRect(0, 0, 200, 200);
    EXPECT_EQ(leaf->rect.left, 20);
    EXPECT_EQ(leaf->rect.top, 30);
    EXPECT_EQ(leaf->rect.right, 25);
    EXPECT_EQ(inner->rect.left, 10);
}

TEST(PaneGroup, DeletesOnlyThePaneAskedFor) {
    PaneGroup group(0, nullptr, nullptr, 0, 0, 10, 10);
    Pane* first = Shown(5, 0, 0, 1, 1);
    Pane* twin = Shown(5, 0, 0, 1, 1);  // the same id
    group.AddChild(first);
    group.AddChild(twin);
    // The child is matched by pointer; a search by id would have met the first pane instead.
    group.DeleteChild(twin);
    EXPECT_EQ(group.children.count(), 1);
    EXPECT_EQ(group.FindChild(5), first);
    Pane stranger(5, nullptr, nullptr, 0, 0, 1, 1, -1);
    group.DeleteChild(&stranger);  // not a child: nothing happens
    EXPECT_EQ(group.children.count(), 1);
}

TEST(ResourcePaneGroup, LoadingStopsAtTheFirstFailure) {
    std::vector<int32_t> loaded;
    Screen screen(0, nullptr, nullptr, 0, 0, 10, 10);
    screen.AddResource(new Loadable(1, true, &loaded));
    screen.AddResource(new Loadable(2, false, &loaded));
    screen.AddResource(new Loadable(3, true, &loaded));
    EXPECT_FALSE(screen.LoadResources());
    EXPECT_EQ(loaded, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(screen.failed, 2);
    // The third resource was not tried, but the group still holds it.
    EXPECT_EQ(screen.FindResource(3)->id, 3);
}

TEST(ResourcePaneGroup, PersistentPanesSurviveTheirScreen) {
    // Registered by id before the screen goes; a direct child with this id is then detached
    // instead of deleted.
    RegisterPersistentPane(32100);
    auto* screen = new Screen(0, nullptr, nullptr, 0, 0, 10, 10);
    Pane* menuBar = Shown(32100, 0, 0, 10, 1);
    screen->AddChild(menuBar);
    auto* nested = new PaneGroup(1, nullptr, nullptr, 0, 0, 10, 10);
    nested->AddChild(Shown(32100, 0, 0, 1, 1));  // a grandchild is not detached: it goes
    screen->AddChild(nested);
    delete screen;
    EXPECT_EQ(menuBar->parent, nullptr);
    EXPECT_EQ(menuBar->window, nullptr);
    // Once detached, the pane has no owner left but the test.
    delete menuBar;
}

TEST(TimedMedia, ClockEndsLoopsAndClamps) {
    // Times are in milliseconds, and the exact positions below need the clock to stand still
    // between these calls.
    win32::SetSteppingClock(1000, 0);
    std::vector<std::string> log;
    Picture once(&log, "once", 5000), looping(&log, "loop", 5000);
    looping.SetLoop(true);
    ASSERT_TRUE(once.Start());
    ASSERT_TRUE(looping.Start());
    win32::SetSteppingClock(7000, 0);  // six seconds later
    // 6000 ms have passed: the plain clip is held at its length of 5000, the looping one is at
    // 6000 - 5000 = 1000.
    EXPECT_EQ(once.GetPosition(), 5000);
    EXPECT_EQ(looping.GetPosition(), 1000);
    // The first Poll after the end returns true, stops the clip and rewinds it, so the second has
    // no end left to report.
    EXPECT_TRUE(once.Poll());
    EXPECT_FALSE(once.Poll());
    EXPECT_EQ(once.GetPosition(), 0);
    EXPECT_FALSE(once.IsPlaying());
    EXPECT_FALSE(looping.Poll());
    looping.Stop();

    once.SetPosition(7000);
    EXPECT_EQ(once.GetPosition(), 5000);
    looping.SetPosition(7000);
    EXPECT_EQ(looping.GetPosition(), 2000);
    // Shortening the clip pulls its position of 5000 back to the new end.
    once.SetDuration(3000);
    EXPECT_EQ(once.GetPosition(), 3000);
    Picture empty(&log, "empty", 0);
    empty.SetLoop(true);
    empty.SetPosition(123);  // no duration to take it round: stays at 0
    EXPECT_EQ(empty.GetPosition(), 0);
    win32::SetRealClock();
}

TEST(TimedMedia, NamesShorterThan256CharactersOnly) {
    Resource r;
    std::string ok(255, 'a'), tooLong(256, 'a');
    r.SetName(ok.c_str());
    EXPECT_EQ(std::strlen(r.name), 255u);
    // A name that is too long is refused whole: the old name goes and an empty one is left, not a
    // cut one.
    r.SetName(tooLong.c_str());
    EXPECT_STREQ(r.name, "");
}

TEST(LinkedMediaPane, WaitsForTheLongerCompanion) {
    win32::SetSteppingClock(0, 0);
    std::vector<std::string> log;
    Picture movie(&log, "movie", 2000), sound(&log, "sound", 5000);
    Recorder listener;
    LinkedMediaPane pane(9, nullptr, &listener, 0, 0, 10, 10, -1);
    pane.eventMask = 1 << kPlaybackFinished;
    pane.SetMedia(&movie, 0, 0);
    pane.SetCompanionMedia(&sound);
    EXPECT_EQ(pane.GetDuration(), 5000);
    ASSERT_TRUE(pane.Start());
    win32::SetSteppingClock(3000, 0);
    movie.Poll();  // the movie has ended
    sound.Poll();
    // At 3000 the movie of 2000 is over and the sound of 5000 is not, so the pane still counts as
    // playing.
    EXPECT_TRUE(pane.IsPlaying());
    EXPECT_FALSE(pane.Poll());
    win32::SetSteppingClock(6000, 0);
    EXPECT_TRUE(sound.Poll());
    EXPECT_TRUE(pane.Poll());
    EXPECT_EQ(listener.log, (std::vector<std::string>{"9:6"}));
    pane.ClearMedia();
    win32::SetRealClock();
}
