/*
 * Holds child panes in an ordered list and passes layout, window, movement, drawing and hit
 * testing on to them. Children are drawn from first to last, so later ones lie on top, and hit
 * testing walks the list backwards to find the topmost first. The rectangles of children and group
 * share one coordinate system. Deleting a group deletes its children; a resource group then
 * deletes its resources, in that order because the panes still use their media while they are
 * destroyed.
 */
#include "framework/pane_group.h"

#include "framework/media.h"
#include "framework/registry.h"

namespace framework {

namespace {

// Walks a list of pointers with an iterator, so that an element may leave during the walk.
template <class T, class Visit>
bool Each(List& list, Visit visit) {
    // Returns false as soon as a visit does, and true for an empty list.
    ListIterator it(list, 0);
    T* element = nullptr;
    while (it.Next(&element))
        if (!visit(element)) return false;
    return true;
}

// Groups being deleted by their parent: only the outermost group lets persistent panes go, so
// that one nested deeper (which no owner adds back) goes with its screen.
int g_deletingChildren = 0;

}  // namespace

PaneGroup::PaneGroup() = default;

PaneGroup::PaneGroup(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                     int32_t width, int32_t height)
    : Pane(id, window, listener, x, y, width, height, -1) {}

PaneGroup::~PaneGroup() {
    // Detaching must come before DeleteAllChildren, which would delete the persistent panes with
    // the rest.
    if (g_deletingChildren == 0) DetachPersistentPanes(this);
    DeleteAllChildren();
}

bool PaneGroup::Layout() {
    if (!Pane::Layout()) return false;
    return Each<Pane>(children, [](Pane* child) { return child->Layout(); });
}

bool PaneGroup::PrepareShow() {
    return Each<Pane>(children, [](Pane* child) { return child->PrepareShow(); });
}

bool PaneGroup::Activate() {
    return Each<Pane>(children, [](Pane* child) { return child->Activate(); });
}

void PaneGroup::SetWindow(Window* w) {
    Pane::SetWindow(w);
    Each<Pane>(children, [w](Pane* child) {
        child->SetWindow(w);
        return true;
    });
}

Pane* PaneGroup::FindPaneAt(MouseEvent& event) {
    if (!visible || !Pane::ContainsPoint(event.x, event.y)) return nullptr;
    // A disabled group takes the event itself, so none of its children can be reached.
    if (!enabled) return this;
    ListIterator it(children, -1);
    Pane* child = nullptr;
    while (it.Previous(&child))
        if (Pane* found = child->FindPaneAt(event)) return found;
    return this;
}

void PaneGroup::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The offset is worked out before `rect` changes. Moving the left edge from 10 to 30 takes a
    // child at 15 to 35; children keep their size even when the group changes its own.
    int32_t dx = left - rect.left, dy = top - rect.top;
    Each<Pane>(children, [dx, dy](Pane* child) {
        child->SetRect(child->rect.left + dx, child->rect.top + dy, child->rect.right + dx,
                       child->rect.bottom + dy);
        return true;
    });
    Pane::SetRect(left, top, right, bottom);
}

void PaneGroup::Draw(Port& port, const Rect& r) {
    Rect area = r;
    // Child rectangles are not relative to the group, so the area is shifted before it is
    // intersected with them, and the common part is then shifted back into the child's own
    // coordinates.
    RectOffset(area, rect.left, rect.top);
    DrawBackground(port, area);
    Each<Pane>(children, [&](Pane* child) {
        Rect part;
        if (!child->visible || !RectIntersect(child->rect, area, part)) return true;
        RectOffset(part, -child->rect.left, -child->rect.top);
        port.SetOrigin(child->rect);
        child->Draw(port, part);
        return true;
    });
    port.SetOrigin(rect);  // back to this group's place for the caller
}

void PaneGroup::DrawBackground(Port&, const Rect&) {}

bool PaneGroup::AddChild(Pane* pane) {
    // The pane is inserted first: if the list refuses it, its former parent keeps it. SetParent
    // then takes it off the former group's list.
    if (!pane || children.Insert(AppendIndex, &pane) != 0) return false;
    pane->SetParent(this);
    return true;
}

void PaneGroup::RemoveChild(Pane* pane) {
    if (children.RemoveElement(&pane) > 0 && pane->parent == this) pane->parent = nullptr;
}

void PaneGroup::RemoveChildById(int32_t id) {
    if (Pane* child = FindChild(id)) RemoveChild(child);
}

// Returns the first direct child with the id, or null; nested groups are not searched.
Pane* PaneGroup::FindChild(int32_t id) {
    Pane* found = nullptr;
    Each<Pane>(children, [&](Pane* child) {
        if (child->id != id) return true;
        found = child;
        return false;
    });
    return found;
}

// The pane takes itself off the list in its destructor, through SetParent.
void PaneGroup::DeleteChild(Pane* pane) {
    // Only the pane asked for, and only when it is a child.
    if (pane && children.IndexOf(&pane) > 0) delete pane;
}

void PaneGroup::DeleteChildById(int32_t id) { delete FindChild(id); }

void PaneGroup::DeleteAllChildren() {
    Pane* child = nullptr;
    ++g_deletingChildren;
    // Each round takes the first child, so the loop holds even if a destructor changes the list.
    // Unlinking the child beforehand keeps its destructor from searching this group again.
    while (children.Get(1, &child)) {
        children.Remove(1);
        child->parent = nullptr;
        delete child;
    }
    --g_deletingChildren;
}

// ---- ResourcePaneGroup ---------------------------------------------------------------------

ResourcePaneGroup::ResourcePaneGroup(int32_t id, Window* window, CommandTarget* listener, int32_t x,
                                     int32_t y, int32_t width, int32_t height)
    : PaneGroup(id, window, listener, x, y, width, height) {}

// A pane's destructor stops its media, so the panes must go while the resources still exist. The
// base destructor, which runs later, finds the child list already empty.
ResourcePaneGroup::~ResourcePaneGroup() {
    if (g_deletingChildren == 0) DetachPersistentPanes(this);
    DeleteAllChildren();
    DeleteAllResources();
}

bool ResourcePaneGroup::LoadResources() {
    return Each<Resource>(resources, [this](Resource* resource) {
        if (resource->Load()) return true;
        // Loading ends at the first failure; the resources loaded before it stay loaded.
        ResourceFailed(resource);
        return false;
    });
}

void ResourcePaneGroup::UnloadResources() {
    Each<Resource>(resources, [](Resource* resource) {
        resource->Unload();
        return true;
    });
}

void ResourcePaneGroup::SaveState(HGLOBAL) {}
void ResourcePaneGroup::RestoreState(HGLOBAL) {}
// The creation hooks report success by default, so a derived group overrides just those it needs.
bool ResourcePaneGroup::CreatePanes() { return true; }
bool ResourcePaneGroup::CreateResources() { return true; }
void ResourcePaneGroup::ResourceFailed(Resource*) {}

// Once added, the resource belongs to the group; after a false result it is still the caller's.
bool ResourcePaneGroup::AddResource(Resource* resource) {
    return resource && resources.Insert(AppendIndex, &resource) == 0;
}

Resource* ResourcePaneGroup::FindResource(int32_t id) {
    Resource* found = nullptr;
    Each<Resource>(resources, [&](Resource* resource) {
        if (resource->id != id) return true;
        found = resource;
        return false;
    });
    return found;
}

// Takes the resource off the list without deleting it, which leaves it to the caller.
void ResourcePaneGroup::RemoveResource(Resource* resource) { resources.RemoveElement(&resource); }

void ResourcePaneGroup::RemoveResourceById(int32_t id) {
    if (Resource* resource = FindResource(id)) RemoveResource(resource);
}

void ResourcePaneGroup::DeleteResource(Resource* resource) {
    // A pointer that is not on the list is left alone.
    if (resource && resources.RemoveElement(&resource) > 0) delete resource;
}

void ResourcePaneGroup::DeleteResourceById(int32_t id) { DeleteResource(FindResource(id)); }

void ResourcePaneGroup::DeleteAllResources() {
    Resource* resource = nullptr;
    while (resources.Get(1, &resource)) {
        resources.Remove(1);
        delete resource;
    }
}

}  // namespace framework
