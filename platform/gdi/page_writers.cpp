/*
 * Turns a print job into one PDF by handing pages round a small ring of Cairo surfaces, each with
 * its own thread. Open comes first, then NextPage and PageDrawn alternate for each page, and
 * Finish or Abandon ends the job. The `drawn` flag of a writer passes its surface back and forth:
 * PageDrawn sets it, the thread clears it after writing, and NextPage waits for that. The page
 * counter alone decides which part a page goes to, and Finish uses the same arithmetic to put the
 * parts back in page order.
 */
#include "page_writers.h"

#include <cairo-pdf.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

// qpdf's C interface: its C++ headers do not compile with clang 14 over libstdc++ 12 (the fuzz
// build), and the join needs nothing more.
#include <qpdf/qpdf-c.h>

namespace pl::gdi {

struct PageWriters::Writer {
  std::string file;
  cairo_surface_t* pdf = nullptr;
  // Shared with the thread, under `mutex`: a page drawn and not yet written, the end of the job,
  // a failed page or file.
  std::mutex mutex;
  std::condition_variable changed;
  // While true the surface belongs to the writer's thread; while false the job's thread may draw
  // on it.
  bool drawn = false;
  bool stop = false;
  // Once set it stays set, so one bad page fails the job in Stop.
  bool failed = false;
  std::thread thread;

  // Writes each page the job's thread draws; at the end finishes the file.
  void Run() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return stop || drawn; });
      // Tests `drawn`, not `stop`: if both are set, the last page is still written and the next
      // round ends the loop.
      if (!drawn) break;
      lock.unlock();
      // Runs without the mutex, as this is the slow part; `drawn` is still true, so the job's
      // thread keeps off the surface.
      cairo_surface_show_page(pdf);
      const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
      lock.lock();
      failed = failed || !ok;
      drawn = false;
      lock.unlock();
      changed.notify_all();
    }
    // Completes the file, and can itself fail, so the status is checked once more.
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    std::lock_guard<std::mutex> lock(mutex);
    failed = failed || !ok;
  }
};

PageWriters::PageWriters(std::string base, double widthPt, double heightPt, size_t writers)
    : base_(std::move(base)), widthPt_(widthPt), heightPt_(heightPt), most_(std::max<size_t>(writers, 1)) {}

PageWriters::~PageWriters() { Abandon(); }

size_t PageWriters::DefaultWriters() {
  // Counts the processors this process may run on, not those installed.
  cpu_set_t set;
  CPU_ZERO(&set);
  size_t cores = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) cores = static_cast<size_t>(CPU_COUNT(&set));
  // One processor gives 0, raised to 1; six give 5; sixteen give 15, cut to 8.
  return std::clamp<size_t>(cores - 1, 1, 8);
}

bool PageWriters::AddWriter() {
  auto w = std::make_unique<Writer>();
  w->file = base_ + "." + std::to_string(writers_.size());
  w->pdf = cairo_pdf_surface_create(w->file.c_str(), widthPt_, heightPt_);
  // Cairo reports failure through the status of a surface that must still be destroyed, not
  // through a null pointer.
  if (cairo_surface_status(w->pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(w->pdf);
    std::remove(w->file.c_str());
    return false;
  }
  try {
    // The raw pointer stays good after the move below, since only the unique_ptr moves and not the
    // Writer.
    w->thread = std::thread([p = w.get()] { p->Run(); });
    writers_.push_back(std::move(w));
  } catch (const std::exception&) {
    if (w->thread.joinable()) {  // started, but the list could not take it
      {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->stop = true;
      }
      w->changed.notify_all();
      // A std::thread destroyed while joinable ends the program, and the thread still uses the
      // surface, so the join comes before both go.
      w->thread.join();
    }
    cairo_surface_destroy(w->pdf);
    std::remove(w->file.c_str());
    return false;
  }
  return true;
}

bool PageWriters::Open() {
  if (writers_.empty() && !AddWriter()) failed_ = true;
  return !failed_;
}

cairo_surface_t* PageWriters::NextPage() {
  if (failed_) return nullptr;
  // With three writers, pages 0 to 2 each start a new one and page 3 returns to part 0.
  const size_t index = pages_ % most_;
  if (index == writers_.size() && !AddWriter()) {
    failed_ = true;
    return nullptr;
  }
  Writer& w = *writers_[index];
  std::unique_lock<std::mutex> lock(w.mutex);
  w.changed.wait(lock, [&] { return !w.drawn; });
  return w.pdf;
}

void PageWriters::PageDrawn() {
  // Finds the writer NextPage chose, as pages_ has not moved since; so call this once for each
  // surface obtained.
  Writer& w = *writers_[pages_ % most_];
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.drawn = true;
  }
  w.changed.notify_all();
  ++pages_;
}

void PageWriters::Wait() {
  for (auto& w : writers_) {
    std::unique_lock<std::mutex> lock(w->mutex);
    w->changed.wait(lock, [&] { return !w->drawn; });
  }
}

bool PageWriters::Stop() {
  // Tells the whole group to stop before joining anyone, so they finish their files at the same
  // time.
  for (auto& w : writers_) {
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      w->stop = true;
    }
    w->changed.notify_all();
  }
  bool ok = !failed_;
  for (auto& w : writers_) {
    if (w->thread.joinable()) w->thread.join();
    // The thread has ended: the surface is this thread's again.
    ok = ok && !w->failed;
    cairo_surface_destroy(w->pdf);
    w->pdf = nullptr;
  }
  return ok;
}

bool PageWriters::Finish(const std::string& path) {
  bool ok = Stop();
  std::vector<std::string> parts;
  for (auto& w : writers_) parts.push_back(w->file);
  writers_.clear();
  if (ok && parts.size() == 1) {
    // One part holds the pages in order already (or the job has none).
    ok = std::rename(parts[0].c_str(), path.c_str()) == 0;
  } else if (ok) {
    std::vector<std::pair<size_t, size_t>> order;
    order.reserve(pages_);
    // With three parts, job page 7 is page 2 of part 1, both counted from 0.
    for (size_t i = 0; i < pages_; ++i) order.emplace_back(i % most_, i / most_);
    std::string error;
    ok = JoinPdfParts(parts, order, path, &error);
    if (!ok) std::remove(path.c_str());
  }
  // After a successful rename the single part no longer has this name, and the remove does
  // nothing.
  for (const std::string& p : parts) std::remove(p.c_str());
  pages_ = 0;
  return ok;
}

// After Finish the list is empty, so the destructor's call finds nothing to stop or remove.
void PageWriters::Abandon() {
  Stop();
  for (auto& w : writers_) std::remove(w->file.c_str());
  writers_.clear();
  pages_ = 0;
}

bool JoinPdfParts(const std::vector<std::string>& parts, const std::vector<std::pair<size_t, size_t>>& order,
                  const std::string& path, std::string* error) {
  // Each document of the join, freed when it goes.
  struct Document {
    qpdf_data q = qpdf_init();
    ~Document() { qpdf_cleanup(&q); }
  };
  auto failed = [&](qpdf_data q) {
    if (!qpdf_has_error(q)) return false;
    const char* text = qpdf_get_error_full_text(q, qpdf_get_error(q));
    *error = text ? text : "qpdf failed";
    return true;
  };
  // The sources stay open until the function returns, because qpdf may read copied streams only
  // while writing.
  std::vector<std::unique_ptr<Document>> in;
  std::vector<int> counts;
  for (const std::string& p : parts) {
    in.push_back(std::make_unique<Document>());
    qpdf_data q = in.back()->q;
    qpdf_set_suppress_warnings(q, QPDF_TRUE);
    qpdf_read(q, p.c_str(), nullptr);
    if (failed(q)) return false;
    counts.push_back(qpdf_get_num_pages(q));
    if (failed(q)) return false;
  }
  Document out;
  qpdf_empty_pdf(out.q);
  if (failed(out.q)) return false;
  for (const auto& [part, page] : order) {
    // Catches a part that came out short before its page is asked for.
    if (part >= in.size() || page >= static_cast<size_t>(counts[part])) {
      *error = "a part has fewer pages than the job";
      return false;
    }
    qpdf_data from = in[part]->q;
    // QPDF_FALSE appends at the end, so the loop's order becomes the file's order.
    qpdf_add_page(out.q, from, qpdf_get_page_n(from, page), QPDF_FALSE);
    if (failed(from) || failed(out.q)) return false;
  }
  if (!in.empty()) {
    qpdf_data first = in.front()->q;
    const qpdf_oh info = qpdf_oh_get_key(first, qpdf_get_trailer(first), "/Info");
    if (qpdf_oh_is_dictionary(first, info))
      qpdf_oh_replace_key(out.q, qpdf_get_trailer(out.q), "/Info", qpdf_oh_copy_foreign_object(out.q, first, info));
    if (failed(first) || failed(out.q)) return false;
  }
  qpdf_init_write(out.q, path.c_str());
  // The pages' streams are copied as Cairo compressed them, neither decoded nor compressed again.
  qpdf_set_stream_data_mode(out.q, qpdf_s_preserve);
  // The file ID is derived from the content instead of the time and file name.
  qpdf_set_deterministic_ID(out.q, QPDF_TRUE);
  qpdf_write(out.q);
  return !failed(out.q);
}

}  // namespace pl::gdi
