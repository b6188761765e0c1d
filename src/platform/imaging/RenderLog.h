#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace zr::imaging {

// One large pass of a render: a node evaluated over its whole request and stored, or the
// render's output written into its destination.
struct PassRecord {
    std::string node;  // the node's name ("output" for the write into the destination)
    int width = 0;
    int height = 0;
    std::string format;  // what the pass stores: the intermediate's or the destination's format
    double milliseconds = 0;
    std::size_t bytesRead = 0;     // of stored inputs (streamed inputs are computed, not read)
    std::size_t bytesWritten = 0;  // of the pass's own pixels
    int workers = 1;               // the threads the pass could use
    // Worker time left idle: milliseconds on every worker less the time its bands took (waiting
    // for the last band, or too few bands for the workers).
    double idleMilliseconds = 0;
};

// Passes of fewer pixels than this are not reported: small read-backs and masks would drown
// the full-size passes the log is for.
constexpr std::size_t kLoggedPassPixels = 256 * 1024;

// Installs the receiver of every large pass of every render (empty: passes are not timed). It
// is called from the rendering thread, possibly from several renders at once.
void setPassLog(std::function<void(const PassRecord&)> log);

// One log line: "PASS <node> <w>x<h> <format> <ms> ms <MB> MB idle <worker ms> ms of <workers>".
std::string formatPassLine(const PassRecord& pass);

// While a pass log is installed, materialised images are tracked until freed. The report has one
// line per live image of at least a megabyte, largest first ("HELD <node> <w>x<h> <format> <MB>
// MB"), after a line with their total and the process's resident memory; empty when nothing is
// tracked. Seeing which images are alive at a peak tells what to narrow or release.
std::string heldImagesReport();

}  // namespace zr::imaging
