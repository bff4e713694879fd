// Groups of panes, and the groups that also own the resources their panes show (screens).
#pragma once

#include "framework/containers.h"
#include "framework/pane.h"

namespace framework {

class Resource;

// A pane made of other panes, which it owns: a child still on the list is deleted with the group.
class PaneGroup : public Pane {
public:
    PaneGroup();
    PaneGroup(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
              int32_t height);
    ~PaneGroup() override;

    bool Layout() override;
    bool PrepareShow() override;
    bool Activate() override;
    void SetWindow(Window* window) override;
    Pane* FindPaneAt(MouseEvent& event) override;
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void Draw(Port& port, const Rect& rect) override;
    virtual void DrawBackground(Port& port, const Rect& rect);

    bool AddChild(Pane* pane);
    // The Remove calls unlink a child and leave it alive; the Delete calls destroy it.
    void RemoveChild(Pane* pane);
    void RemoveChildById(int32_t id);
    Pane* FindChild(int32_t id);
    void DeleteChild(Pane* pane);
    void DeleteChildById(int32_t id);
    void DeleteAllChildren();

    // Pane pointers in drawing order, the topmost last. Positions count from 1.
    List children{sizeof(Pane*)};
};

// Adds a list of owned resources that outlive the child panes, because those point to them without
// owning them.
class ResourcePaneGroup : public PaneGroup {
public:
    ResourcePaneGroup() = default;
    ResourcePaneGroup(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                      int32_t width, int32_t height);
    ~ResourcePaneGroup() override;

    // Returns false at the first resource that does not load, after passing it to ResourceFailed.
    virtual bool LoadResources();
    virtual void UnloadResources();
    virtual void SaveState(HGLOBAL state);
    virtual void RestoreState(HGLOBAL state);
    virtual bool CreatePanes();
    virtual bool CreateResources();
    virtual void ResourceFailed(Resource* resource);

    bool AddResource(Resource* resource);
    Resource* FindResource(int32_t id);
    void RemoveResource(Resource* resource);
    void RemoveResourceById(int32_t id);
    void DeleteResource(Resource* resource);
    void DeleteResourceById(int32_t id);
    void DeleteAllResources();

    // Owned pointers; RemoveResource gives one up without deleting it.
    List resources{sizeof(Resource*)};
};

}  // namespace framework
