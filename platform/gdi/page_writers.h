#pragma once
// A print job's pages written as they are made, side by side: the job's thread draws each page
// into the PDF file of one of a few writer threads (page k into part k mod n), and that thread
// writes the page out (Cairo's and zlib's work) while the job draws the next ones; when the job
// ends the parts are joined into one file, the pages in the order they were made. A part's
// surface is used by one thread at a time: by the job's while it draws a page on it, then by its
// writer until the page is written. Memory holds the pages being written, whatever the job's
// page count. The writers never take the GDI lock, so the job's thread may wait for them
// holding it.
#include <cairo.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pl::gdi {

class PageWriters {
 public:
  // Pages of `widthPt` x `heightPt` points; the parts are files named `base` + ".N". At most
  // `writers` threads (at least one), started as pages come.
  PageWriters(std::string base, double widthPt, double heightPt, size_t writers);
  ~PageWriters();  // abandons the job when it was not finished
  PageWriters(const PageWriters&) = delete;
  PageWriters& operator=(const PageWriters&) = delete;

  // Makes the first part's file; false when it cannot be made.
  bool Open();
  // The surface the next page is drawn on, once its writer has written the page before it on
  // that part; null when its part cannot be made (the job fails then).
  cairo_surface_t* NextPage();
  // The page drawn on the surface NextPage gave: its writer writes it out.
  void PageDrawn();
  // Waits until every page drawn so far is written.
  void Wait();
  // Writes every page and joins the parts into `path` (the parts are removed; a job without
  // pages is the first part's file as it is); false when a page or the file could not be written
  // (no file is left then).
  bool Finish(const std::string& path);
  // Stops the writers and removes the parts.
  void Abandon();

  // How many writers a job gets on this machine: one per usable processor but the job's own,
  // at most eight.
  static size_t DefaultWriters();

 private:
  struct Writer;
  bool AddWriter();
  bool Stop();  // waits for the writers; false when one failed

  std::string base_;
  double widthPt_, heightPt_;
  size_t most_;
  size_t pages_ = 0;
  bool failed_ = false;
  std::vector<std::unique_ptr<Writer>> writers_;
};

// Joins PDF files into one at `path`: the pages in the order `order` gives, each a pair of the
// part's index in `parts` and the page's index in that part; the document information of the
// first part is kept. False with `error` when a part cannot be read or the file written.
bool JoinPdfParts(const std::vector<std::string>& parts, const std::vector<std::pair<size_t, size_t>>& order,
                  const std::string& path, std::string* error);

}  // namespace pl::gdi
