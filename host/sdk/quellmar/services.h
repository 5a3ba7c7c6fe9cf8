#pragma once
// Framework services fetched from the class registry by service id (IZELClassRegistry slot 5),
// and the host objects they make.
#include "quellmar/classes.h"

// Fixed service ids.
constexpr DWORD ZEL_SERVICE_MESSAGES = 0x80000007;           // IZELMessageService (messages.h)
constexpr DWORD ZEL_SERVICE_OBJECT_FACTORY = 0x8000000A;     // IZELObjectFactory
constexpr DWORD ZEL_SERVICE_VIEW_CLASSES = 0x8000000F;       // IGenericClassObject (views.h)
constexpr DWORD ZEL_SERVICE_DOCUMENTS = 0x80000011;          // IZELDocumentRegistration (documents.h)
constexpr DWORD ZEL_SERVICE_DOCUMENT_CLASSES = 0x80000012;   // IZELDocClassRegistration (documents.h)
constexpr DWORD ZEL_SERVICE_MENU_COMMANDS = 0x80000013;      // IZELMenuCommandService (menus.h)
constexpr DWORD ZEL_SERVICE_COMMAND_SETS = 0x80000014;       // IZELCommandSetService (menus.h)

// Services whose ids are made from GUIDs: ZELMakeId(registry id of the GUID, sub-id).
inline constexpr GUID ZEL_UNITS_SERVICE_GUID = pl::guid("{C783D4E3-486B-4B18-AEE6-6F6CBED516D5}");
constexpr WORD ZEL_UNITS_SERVICE_SUBID = 0;
inline constexpr GUID ZEL_PROGRESS_SERVICE_GUID = pl::guid("{C203FC30-7AAA-11D3-80B9-005004AD3C53}");
constexpr WORD ZEL_PROGRESS_SERVICE_SUBID = 16;
inline constexpr GUID ZEL_HOST_CHILD_SERVICE_GUID = pl::guid("{2385DF3E-D102-4DF6-AF33-387710F6A33D}");
constexpr WORD ZEL_HOST_CHILD_SERVICE_SUBID = 5;

// The object factory: key objects for numeric ids, with which settings stores are read.
struct IZELObjectFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  // 10: a key object for id `id`. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE CreateKey(DWORD id, DWORD reserved, IUnknown** key) noexcept = 0;
  // 11: a key object for id `id` and channel `channel`, asked for *iid when `iid` is given,
  //     else its IUnknown.
  virtual HRESULT STDMETHODCALLTYPE CreateChannelKey(DWORD id, LONG channel, const IID* iid, void** out) noexcept = 0;

 protected:
  ~IZELObjectFactory() = default;
};
PL_INTERFACE_ID(IZELObjectFactory, "{9D2010C0-F064-11D1-B370-008048E6CE18}");

// The face of a key object made by the object factory (slot 11 asks for it by this id, as the
// channel-calculation settings do when they file their settings under a key): the key itself,
// with no operations of its own. Keys also answer IUnknown.
struct IZELSettingsKey : IUnknown {
 protected:
  ~IZELSettingsKey() = default;
};
PL_INTERFACE_ID(IZELSettingsKey, "{08CDA763-E581-11D3-80EC-00A0C9E26433}");

// A host settings store, read by key objects of the object factory.
// Graph display settings held under these keys:
constexpr DWORD ZEL_KEY_GRAPH_GRID_VISIBLE = 0x800C0009;   // GetBoolean: nonzero = grid shown
constexpr DWORD ZEL_KEY_GRAPH_GRID_COLOR = 0x800C000A;     // GetInteger: colour-table index
constexpr DWORD ZEL_KEY_GRAPH_VALUE_B = 0x800C000B;        // GetBoolean
constexpr DWORD ZEL_KEY_GRAPH_TRACE_COUNT = 0x800C000C;    // GetInteger
constexpr DWORD ZEL_KEY_GRAPH_TRACE_COLOR = 0x800C000D;    // GetInteger: trace palette index
constexpr DWORD ZEL_KEY_GRAPH_GRID_MODE = 0x800C000E;      // GetEnumValue: grid draw mode
struct IZELSettingsStore : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  // 12: an integer setting. S_FALSE (0 stored) for a key the store does not hold.
  virtual HRESULT STDMETHODCALLTYPE GetInteger(IUnknown* key, LONG* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  // 18: a boolean setting as 0 or 1.
  virtual HRESULT STDMETHODCALLTYPE GetBoolean(IUnknown* key, LONG* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_19() noexcept = 0;
  // 20: an enumerated setting.
  virtual HRESULT STDMETHODCALLTYPE GetEnumValue(IUnknown* key, LONG* value) noexcept = 0;

 protected:
  ~IZELSettingsStore() = default;
};
PL_INTERFACE_ID(IZELSettingsStore, "{54747694-21E7-45AE-814C-BBC541BFE3B4}");

// Unit prefix codes of IZELUnitsService::CreateUnit.
constexpr LONG ZEL_PREFIX_UNKNOWN = 0, ZEL_PREFIX_NONE = 1, ZEL_PREFIX_ATTO = 2, ZEL_PREFIX_FEMTO = 3,
               ZEL_PREFIX_PICO = 4, ZEL_PREFIX_NANO = 5, ZEL_PREFIX_MICRO = 6, ZEL_PREFIX_MILLI = 7,
               ZEL_PREFIX_KILO = 9, ZEL_PREFIX_MEGA = 10, ZEL_PREFIX_GIGA = 11;

// A unit: a prefix and a unit name.
struct IZELUnit : IUnknown {
  // 3: the prefix code.
  virtual HRESULT STDMETHODCALLTYPE GetPrefix(LONG* prefix) noexcept = 0;
  // 4: the unit name.
  virtual HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept = 0;

 protected:
  ~IZELUnit() = default;
};
PL_INTERFACE_ID(IZELUnit, "{6C27E44D-71CD-4534-94B7-34DCF4E74E50}");

struct IZELUnitsService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  // 17: a unit object for a prefix code and a unit name. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE CreateUnit(LONG prefix, IORVString* name, LONG reserved, IZELUnit** out) noexcept = 0;

 protected:
  ~IZELUnitsService() = default;
};
PL_INTERFACE_ID(IZELUnitsService, "{8CB4ED60-84EB-11D2-8208-00C0DFE13362}");

// A progress indicator. The caller releases it when the work is done.
struct IZELProgressIndicator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  // 4: the position in whole percent: S_OK to go on, S_FALSE (1) when the user cancelled.
  virtual HRESULT STDMETHODCALLTYPE SetPosition(LONG percent) noexcept = 0;
  // 5: the text under the caption.
  virtual HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept = 0;

 protected:
  ~IZELProgressIndicator() = default;
};
PL_INTERFACE_ID(IZELProgressIndicator, "{0AFD1BEE-A1C6-4B1A-887B-17BA43D26C20}");

struct IZELProgressService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: a progress indicator with a caption, a text and a third text; `cancellable` nonzero lets
  //    the user cancel; `mode` is 1.
  virtual HRESULT STDMETHODCALLTYPE CreateIndicator(LONG mode, IORVString* caption, IORVString* text,
                                                    IORVString* text3, LONG cancellable,
                                                    IZELProgressIndicator** out) noexcept = 0;

 protected:
  ~IZELProgressService() = default;
};
PL_INTERFACE_ID(IZELProgressService, "{D9CF6C34-C00C-4792-A17D-9D8311972BF2}");

// Host child objects: data objects a host container (a record's channel list) keeps under an
// id. A new child is attached through its IKymarDataChildData face (docstore.h) and is kept
// under the id ZELMakeId(registry id of ZEL_PREVIEW_CHANNEL_SOURCE_GUID, 0); the preview asks
// it for IZELPreviewChannelSource.
inline constexpr GUID ZEL_PREVIEW_CHANNEL_SOURCE_GUID = pl::guid("{0EE59A45-08F0-4D1F-BF4B-39B799BFC693}");
struct IZELHostChildService : IUnknown {
  // 3: a new host child object, with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE CreateChild(IUnknown** child) noexcept = 0;

 protected:
  ~IZELHostChildService() = default;
};
PL_INTERFACE_ID(IZELHostChildService, "{57EF79FA-536D-419A-B43C-A1E800F4D191}");

// The face of a host child object that serves as the preview's channel source.
struct IZELPreviewChannelSource : IUnknown {
 protected:
  ~IZELPreviewChannelSource() = default;
};
PL_INTERFACE_ID(IZELPreviewChannelSource, "{4CEF6B66-2DE9-425F-B505-1A37E717D05A}");
