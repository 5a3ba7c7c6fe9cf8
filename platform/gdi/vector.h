#pragma once
// Vector output of metafile records onto Cairo (SVG and PDF files, print jobs' pages).
#include <cairo.h>

#include <vector>

#include "metafile.h"

namespace pl::gdi {

// Draws the records of a device of `device` pixels at that DPI on `cr`, whose user units are
// those device pixels (the caller scales and places them). Shapes, text and blits become
// vector drawing; a record whose raster operation vector drawing cannot express is painted as
// an image of the pixels it changes. With `whitePage` the drawing starts on white paper (a
// printer's page), where white that covers nothing drawn before it is left out. Takes the GDI lock.
void PlayRecordsVector(cairo_t* cr, const std::vector<MetaRecord>& records, SIZE device, int dpiX, int dpiY,
                       bool whitePage = false);

// Records that give a DC's current state (objects, colours, modes, mapping, position, clip) to
// a recording that starts now, such as a printer page (caller holds the GDI lock).
void RecordState(DC* dc);

}  // namespace pl::gdi
