#pragma once
// Items of a recording's settings store (IKymarSettingsStore, docstore.h) that describe a
// channel's level lines and bands, as the trace lanes' grid reads them. Each is kept under an
// object-factory channel key (IZELObjectFactory::CreateChannelKey with the id below and the
// channel) and answers IKymarSettingsItem; the level items hold two records, index 1 and 2.
#include "quellmar/kymartypes.h"

constexpr DWORD KYMAR_KEY_LEVEL_LINE = 0x800C0084;   // KymarLevelLineRecord, index 1 and 2
constexpr DWORD KYMAR_KEY_LEVEL_FILLS = 0x800C0085;  // KymarLevelFillRecord, index 0
constexpr DWORD KYMAR_KEY_LEVEL_VALUE = 0x800C0086;  // KymarLevelValueRecord, index 1 and 2

// Whether a level is on, whether its line is drawn, and the line's colour.
struct KymarLevelLineRecord {
  LONG levelOn;
  LONG lineOn;
  COLORREF lineColour;
};

// A level's value in its units, its text and its units text (the item keeps the strings; they
// are valid during the call that hands out the record).
struct KymarLevelValueRecord {
  double value;
  IORVString* text;
  IORVString* units;
};

// The fills above both levels, between them and below both, each with its colour.
struct KymarLevelFillRecord {
  LONG aboveOn;
  COLORREF above;
  LONG betweenOn;
  COLORREF between;
  LONG belowOn;
  COLORREF below;
};

struct IKymarSettingsItem : IUnknown {
  // 3: record `index` of the item into *record (`size` is the record's size). E_INVALIDARG for
  //    an index or a size the item does not have.
  virtual HRESULT STDMETHODCALLTYPE GetRecord(LONG index, LONG size, void* record) noexcept = 0;

 protected:
  ~IKymarSettingsItem() = default;
};
PL_INTERFACE_ID(IKymarSettingsItem, "{2F71C8D4-5B03-4E9A-8D26-A41E0C7B93F5}");
