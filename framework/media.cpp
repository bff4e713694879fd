/*
 * Stores resource names and gives timed media a clock: the position is a stored offset plus the
 * ticks since the start, so nothing has to advance it during play. Starting registers the object
 * as playing, stopping folds the elapsed time into the offset, and polling ends a run that does
 * not loop. The linked pane passes its transport calls on to a companion as well, so that both run
 * together.
 */
#include "framework/media.h"

#include <cstring>

#include "framework/registry.h"
#include "platform/win32/resources.h"

namespace framework {

void Resource::SetName(const char* text) {
    name[0] = '\0';
    if (text && std::strlen(text) < sizeof name) std::strcpy(name, text);
}

void Resource::SetNameFromString(win32::HINSTANCE instance, int32_t stringId) {
    char text[256];
    win32::LoadString(instance, static_cast<win32::UINT>(stringId), text, sizeof text);
    SetName(text);
}

TimedMedia::~TimedMedia() { UnregisterPlayingMedia(this); }

bool TimedMedia::Draw(Port&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, HGLOBAL) { return true; }

HGLOBAL TimedMedia::MakeMask(int32_t, int32_t, int32_t, int32_t, const RGB16&) { return nullptr; }

void TimedMedia::SetRect(Window*, const Rect&) {}

// A position past the end: taken round the duration when looping, else the end. A duration
// of 0 keeps the position at 0 rather than dividing by it.
int32_t TimedMedia::Wrap(int64_t ms) const {
    // When looping over 1000 ms, 2500 becomes 500, while exactly 1000 stays 1000.
    if (ms <= duration) return static_cast<int32_t>(ms);
    if (!loop) return duration;
    return duration > 0 ? static_cast<int32_t>(ms % duration) : 0;
}

bool TimedMedia::Start() {
    if (playing) return true;
    // A refused registration leaves the state as it was, so Start can be tried again.
    if (!RegisterPlayingMedia(this)) return false;
    playing = true;
    startTick = Ticks();
    return true;
}

void TimedMedia::Stop() {
    if (!playing) return;
    UnregisterPlayingMedia(this);
    playing = false;
    position = Wrap(static_cast<int64_t>(position) + (Ticks() - startTick));
}

void TimedMedia::SetPosition(int32_t ms) {
    position = Wrap(ms);
    // Counting begins again here, or the time already played would be added to the new position.
    startTick = Ticks();
}

int32_t TimedMedia::GetPosition() {
    if (!playing) return position;
    return Wrap(static_cast<int64_t>(position) + (Ticks() - startTick));
}

int32_t TimedMedia::GetDuration() { return duration; }
bool TimedMedia::IsPlaying() { return playing; }
void TimedMedia::SetLoop(bool flag) { loop = flag; }

void TimedMedia::SetDuration(int32_t ms) {
    duration = ms;
    if (position > ms) position = ms;
}

bool TimedMedia::Poll() {
    if (!playing) {
        UnregisterPlayingMedia(this);
        return false;
    }
    // The end is reported by a single true, since playing is then off. The position goes back to
    // 0, unlike after Stop, so the next Start plays from the beginning.
    if (!loop && static_cast<int64_t>(duration) <= static_cast<int64_t>(position) + (Ticks() - startTick)) {
        UnregisterPlayingMedia(this);
        position = 0;
        playing = false;
        return true;
    }
    return false;
}

// ---- LinkedMediaPane -----------------------------------------------------------------------

void LinkedMediaPane::ClearMedia() {
    Pane::ClearMedia();
    // The companion is not owned, so only the pointer is dropped.
    companion = nullptr;
}

bool LinkedMediaPane::Start() {
    // The companion is started only once the pane's own start has succeeded.
    if (Pane::Start() && companion) companion->Start();
    return true;
}

void LinkedMediaPane::Stop() {
    Pane::Stop();
    if (companion) companion->Stop();
}

void LinkedMediaPane::SetPosition(int32_t ms) {
    Pane::SetPosition(ms);
    if (companion) companion->SetPosition(ms);
}

void LinkedMediaPane::SetLoop(bool flag) {
    Pane::SetLoop(flag);
    if (companion) companion->SetLoop(flag);
}

int32_t LinkedMediaPane::GetDuration() {
    int32_t own = Pane::GetDuration();
    int32_t other = companion ? companion->GetDuration() : 0;
    return own > other ? own : other;
}

bool LinkedMediaPane::IsPlaying() { return (companion && companion->IsPlaying()) || Pane::IsPlaying(); }

bool LinkedMediaPane::Poll() {
    // The pane's own end is held back while the companion still plays, so a longer sound is heard
    // out.
    if (companion && companion->IsPlaying()) return false;
    return Pane::Poll();
}

}  // namespace framework
