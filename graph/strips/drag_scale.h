#pragma once
// Drag-scale strips: the axis bands beside a graph that the user drags to scroll or stretch the
// scale. The band is a host axis object that is also a child window (made by the axis
// service); GraphDragScaleWindow binds an OWLNext window to it, is advised to it as its
// IDragScaleObserver and turns the host's drag notifications into graph-library messages
// (MsgBeginDrag, MsgEndDrag, MsgScalingChanged, MsgAutoScale) on its own sender.
#include <cstdint>

#include <owl/window.h>
#include <windows.h>

#include "graph/drawer/transform.h"
#include "graph/messsys/graph_messages.h"
#include "graph/messsys/messsys.h"
#include "quellmar/axis.h"

namespace MGraph1 {

class GraphDragScale : public MessSys::MessageSender {
 public:
  GraphDragScale() = default;
  ~GraphDragScale() override;

  virtual HRESULT OnBeginDrag(LONG id);
  virtual HRESULT OnEndDrag(LONG id);
  virtual HRESULT OnScalingChanged(LONG id, LONGLONG ignored, const ZELTransformPair* pair) = 0;
  // The base sends nothing.
  virtual HRESULT OnAutoScale(LONG id);
  virtual HRESULT Query();
  // The visible window (lower, upper); the base gives 0 and 1.
  virtual HRESULT GetRange(double* lower, double* upper);
  // True when the axis reports every change of its window back (through these messages).
  virtual bool Notifies();
  // The axis the graph engine draws with, or null.
  virtual IGraphAxis* GetAxisObject();
};

// The OWLNext window over the host's strip window.
class CDragScale : public owl::TWindow {
 public:
  CDragScale(owl::TWindow* parent, DWORD kindCode, LONG childId, LONG first, LONG second);
  ~CDragScale() override;

  IGraphAxis* HostObject = nullptr;  // one reference; null until created
  DWORD KindCode = 0;
  LONG First = 0;
  LONG Second = -1;
  LONG ChildId = 0;
};

class GraphDragScaleWindow : public GraphDragScale, public CDragScale {
 public:
  GraphDragScaleWindow(owl::TWindow* parent, DWORD kindCode, LONG childId, LONG first, LONG second);
  // Unadvises when advised, then lets the window and the host object go.
  ~GraphDragScaleWindow() override;

  // Asks the axis service for the strip (a child window of the parent), binds to its window
  // and advises the observer face. False when the service, the object or its window is missing.
  bool Create() override;

  HRESULT OnScalingChanged(LONG id, LONGLONG ignored, const ZELTransformPair* pair) override;
  HRESULT OnAutoScale(LONG id) override;
  HRESULT GetRange(double* lower, double* upper) override;
  bool Notifies() override;
  IGraphAxis* GetAxisObject() override;

  // The face the host object calls; its AddRef and Release do not count.
  IDragScaleObserver* ObserverFace() { return &observer_; }

  bool Advised = false;

 private:
  class Observer : public IDragScaleObserver {
   public:
    explicit Observer(GraphDragScaleWindow& owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
    HRESULT STDMETHODCALLTYPE OnBeginDrag(LONG strip) noexcept override;
    HRESULT STDMETHODCALLTYPE OnEndDrag(LONG strip, LONGLONG a, LONGLONG b) noexcept override;
    HRESULT STDMETHODCALLTYPE OnScalingChanged(LONG strip, LONGLONG value, const ZELTransformPair* pair) noexcept override;
    HRESULT STDMETHODCALLTYPE OnAutoScale(LONG strip) noexcept override;
    HRESULT STDMETHODCALLTYPE GetAutoScaleRange(LONG strip, double* range, VARIANT_BOOL* identity) noexcept override;
    void STDMETHODCALLTYPE DestroyObserver() noexcept override {}

   private:
    GraphDragScaleWindow& owner_;
  };
  Observer observer_{*this};
};

// Builds a strip (not yet created: it is created with its parent).
void CreateDragScaleWindow(GraphDragScaleWindow** out, owl::TWindow* parent, DWORD kindCode, LONG childId,
                           LONG first, LONG second);

// The kinds and ids of a graph window's strips.
inline constexpr DWORD kXStripKind = 0x1ADD3;
inline constexpr DWORD kYStripKind = 0x1ADD0;

}  // namespace MGraph1
