/*
 * Turns each submitted command stream into text lines in a trace file as it arrives, keeping only
 * running totals. A successful open comes first, then add for each submission, then finish, which
 * appends the vertices and closes the file. The first write error noticed stays in error_ until
 * finish hands it back through errno.
 */
#include "demo_trace.h"

#include <cerrno>

#include "packet_trace.h"

DemoTraceFile::~DemoTraceFile() {
  if (file_) std::fclose(file_);
}

bool DemoTraceFile::open(const std::string &path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) return false;
  std::fprintf(file_, "# Packets the device module submitted with OGLCMD_SUBMIT_COMMANDS, in order:\n"
                      "# register name (or -), board address, data-word count: data words (floats)\n");
  return true;
}

void DemoTraceFile::add(const SubmittedStream &stream) {
  bool truncated = false;
  const std::vector<TracePacket> decoded = trace_decodeStream(stream.words.data(), stream.words.size(), &truncated);
  packets += decoded.size();
  packetsByProcess[stream.pid] += decoded.size();
  bytes += 4 * stream.words.size();
  const uint64_t index = submissions++;
  // The totals above advance even with no file open.
  if (!file_) return;
  std::fprintf(file_, "# submission %llu: process %u, kernel context 0x%08X, hardware id %u, %zu bytes, %zu packets%s\n",
               (unsigned long long)index, stream.pid, stream.contextHandle, stream.hardwareId, 4 * stream.words.size(),
               decoded.size(), truncated ? ", last one cut" : "");
  for (const TracePacket &packet : decoded) std::fprintf(file_, "%s\n", trace_formatPacket(packet).c_str());
  if (std::ferror(file_) && !error_) error_ = errno ? errno : EIO;
}

bool DemoTraceFile::finish(uint64_t verticesEmitted, const std::vector<BoardVertex> &vertices) {
  if (!file_) return false;
  std::fprintf(file_, "# Vertices the geometry processor emitted: %llu\n", (unsigned long long)verticesEmitted);
  // The shorter count wins: with 10 emitted and 4 in the vector, vertices 0 to 3 are listed.
  for (size_t i = 0; i < vertices.size() && i < verticesEmitted; ++i) {
    const BoardVertex &v = vertices[i];
    std::fprintf(file_, "vertex %zu: primitive 0x%X owner %u position %g %g %g %g colour %g %g %g %g\n", i, v.mode,
                 v.owner, double(v.position[0]), double(v.position[1]), double(v.position[2]),
                 double(v.position[3]), double(v.colour[0]), double(v.colour[1]), double(v.colour[2]),
                 double(v.colour[3]));
  }
  // Cleared so that a failed flush or close does not report an errno left by earlier calls.
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  if (!flushed && !error_) error_ = errno ? errno : EIO;
  const bool closed = std::fclose(file_) == 0;
  if (!closed && !error_) error_ = errno ? errno : EIO;
  // Null keeps the destructor from closing the stream a second time.
  file_ = nullptr;
  errno = error_;
  return error_ == 0;
}

uint64_t DemoTraceFile::written() {
  // The position includes bytes still in stdio's buffer, so no flush is needed; a failing ftell
  // gives -1, reported as 0.
  const long at = file_ ? std::ftell(file_) : -1;
  return at > 0 ? uint64_t(at) : 0;
}
