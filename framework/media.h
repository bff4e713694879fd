// Resources (file-backed objects of a screen) and timed media (everything that plays, shows
// or has a position in time), the hit masks media build for panes, and the linked-media pane.
#pragma once

#include <cstdint>

#include "framework/pane.h"
#include "platform/win32/types.h"

namespace framework {

class Resource {
public:
    Resource() = default;
    explicit Resource(int32_t id) : id(id) {}
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual bool Load() { return true; }
    virtual void Unload() {}

    // Copied only when shorter than 256 characters; otherwise the name is left empty.
    void SetName(const char* text);
    void SetNameFromString(win32::HINSTANCE instance, int32_t stringId);

    int32_t id = -1;
    char name[256] = "";
};

class TimedMedia : public Resource {
public:
    TimedMedia() = default;
    explicit TimedMedia(int32_t id) : Resource(id) {}
    ~TimedMedia() override;

    virtual bool Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                      int32_t sourceY, HGLOBAL mask);
    virtual HGLOBAL MakeMask(int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                             const RGB16& keyColour);
    virtual void SetRect(Window* window, const Rect& rect);
    virtual bool Start();
    virtual void Stop();
    virtual void SetPosition(int32_t ms);
    virtual int32_t GetPosition();
    virtual int32_t GetDuration();
    virtual bool IsPlaying();
    virtual bool Poll();
    virtual void StepForward() {}
    virtual void StepBackward() {}
    virtual void SetLoop(bool flag);

    void SetDuration(int32_t ms);

    bool playing = false;
    bool loop = false;
    int32_t duration = 0;
    uint32_t startTick = 0;
    int32_t position = 0;

private:
    int32_t Wrap(int64_t ms) const;
};

// A pane that drives a second media object (a sound beside a movie) in step with its own.
class LinkedMediaPane : public Pane {
public:
    LinkedMediaPane() = default;
    LinkedMediaPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                    int32_t width, int32_t height, int32_t cursorId)
        : Pane(id, window, listener, x, y, width, height, cursorId) {}

    void ClearMedia() override;
    bool Start() override;
    void Stop() override;
    void SetPosition(int32_t ms) override;
    void SetLoop(bool flag) override;
    int32_t GetDuration() override;
    bool IsPlaying() override;
    bool Poll() override;
    void SetCompanionMedia(TimedMedia* media) { companion = media; }

    TimedMedia* companion = nullptr;
};

}  // namespace framework
