/*
 * Turns dlib's HOG detector and shape predictor into flat binary files and back. The files hold no
 * field names, only an eight-byte mark followed by values in the machine's own byte order, so each
 * writer and its reader must agree on order and width field by field. Reader moves a single cursor
 * through a mapping of the file, and both read functions refuse a file whose end the cursor has
 * not exactly reached. The models copy their values out of the mapping, which goes away with the
 * Reader.
 */
#include "platform/vision/detail/CompactModels.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/vision/VisionError.h"

namespace zr::vision::detail {

namespace {

// The marks keep the two kinds of file apart and are their sole statement of layout: a field moved
// under an unchanged mark would be read as a wrong number or refused as corrupt.
constexpr char kDetectorMagic[8] = {'Z', 'R', 'H', 'O', 'G', '0', '0', '1'};
constexpr char kPredictorMagic[8] = {'Z', 'R', 'S', 'H', 'P', '0', '0', '1'};

// A failed write leaves the stream in its error state, so put and bytes go unchecked and one test
// in finish covers them all. Every writer must end with finish; a full disk would otherwise go
// unreported.
class Writer {
public:
    explicit Writer(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::trunc), path_(path) {
        if (!out_) throw VisionError("cannot write " + path.string());
    }
    // Callers name T explicitly because it fixes how many bytes go into the file; a deduced type
    // could be wider than the one the reader expects.
    template <class T>
    void put(T value) {
        out_.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void bytes(const void* data, std::size_t n) { out_.write(static_cast<const char*>(data), std::streamsize(n)); }
    void finish() {
        out_.flush();
        if (!out_) throw VisionError("cannot write " + path_.string());
    }

private:
    std::ofstream out_;
    std::filesystem::path path_;
};

// Maps the whole file (no copy of its 66 MB through a buffer); every read is bounds-checked
// so a short file is an error, not a crash.
class Reader {
public:
    // The destructor does not run when a constructor throws, so each failure after the open closes
    // the descriptor itself. The mapping stays valid once the descriptor is closed.
    explicit Reader(const std::filesystem::path& path) : path_(path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw VisionError("model file missing: " + path.string());
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size < 0) {
            ::close(fd);
            throw VisionError("model file unreadable: " + path.string());
        }
        size_ = std::size_t(st.st_size);
        // mmap refuses a length of zero. An empty file therefore keeps a null data_ and fails as
        // truncated when the mark is read.
        if (size_ > 0) {
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                ::close(fd);
                throw VisionError("model file unreadable: " + path.string());
            }
            data_ = static_cast<const char*>(p);
        }
        ::close(fd);
    }
    ~Reader() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    template <class T>
    T get() {
        T value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return value;
    }
    const char* take(std::size_t n) {
        // pos_ never passes size_, so the subtraction cannot wrap, whereas pos_ + n could. With
        // 100 bytes, the cursor at 96 and n = 8, 8 > 4 throws and the cursor stays put.
        if (n > size_ - pos_) throw VisionError("model file truncated: " + path_.string());
        const char* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    // A count, refused when the rest of the file could not hold `unit` bytes for each.
    std::uint32_t count(std::size_t unit) {
        const auto n = get<std::uint32_t>();
        // Runs before the caller allocates, so a damaged count cannot ask for gigabytes. With 40
        // bytes left and a unit of 12, at most 3 elements pass. The unit is the least an element
        // can take; 0 turns the test off.
        if (unit && n > (size_ - pos_) / unit) throw VisionError("model file corrupt: " + path_.string());
        return n;
    }
    void expectMagic(const char (&magic)[8]) {
        if (std::memcmp(take(8), magic, 8) != 0) throw VisionError("not a face model file: " + path_.string());
    }
    bool atEnd() const { return pos_ == size_; }
    std::size_t position() const { return pos_; }

private:
    std::filesystem::path path_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace

void writeCompactDetector(const HogDetector& detector, const std::filesystem::path& path) {
    Writer w(path);
    w.bytes(kDetectorMagic, 8);
    const auto& s = detector.get_scanner();
    w.put<std::uint32_t>(std::uint32_t(s.get_detection_window_width()));
    w.put<std::uint32_t>(std::uint32_t(s.get_detection_window_height()));
    w.put<std::uint32_t>(std::uint32_t(s.get_padding()));
    w.put<std::uint32_t>(std::uint32_t(s.get_cell_size()));
    w.put<double>(s.get_nuclear_norm_regularization_strength());
    w.put<std::uint64_t>(s.get_max_pyramid_levels());
    w.put<std::uint32_t>(std::uint32_t(s.get_min_pyramid_layer_width()));
    w.put<std::uint32_t>(std::uint32_t(s.get_min_pyramid_layer_height()));
    w.put<double>(detector.get_overlap_tester().get_iou_thresh());
    w.put<double>(detector.get_overlap_tester().get_percent_covered_thresh());
    w.put<std::uint32_t>(std::uint32_t(detector.num_detectors()));
    for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
        // dlib keeps a detector's threshold as the last element of its weight vector, so it needs
        // no field of its own.
        const auto& weights = detector.get_w(i);
        w.put<std::uint32_t>(std::uint32_t(weights.size()));
        for (long k = 0; k < weights.size(); ++k) w.put<double>(weights(k));
    }
    w.finish();
}

HogDetector readCompactDetector(const std::filesystem::path& path) {
    Reader r(path);
    r.expectMagic(kDetectorMagic);
    HogDetector::image_scanner_type scanner;
    const auto winW = r.get<std::uint32_t>(), winH = r.get<std::uint32_t>();
    const auto padding = r.get<std::uint32_t>(), cell = r.get<std::uint32_t>();
    const auto nuclear = r.get<double>();
    const auto maxLevels = r.get<std::uint64_t>();
    const auto minW = r.get<std::uint32_t>(), minH = r.get<std::uint32_t>();
    const auto iou = r.get<double>(), covered = r.get<double>();
    // dlib's setters require non-zero sizes but may check them only in builds with assertions, so
    // they are tested before the scanner sees them.
    if (cell == 0 || winW < cell || winH < cell || maxLevels == 0 || minW == 0 || minH == 0)
        throw VisionError("face detector file corrupt: " + path.string());
    try {
        scanner.set_cell_size(cell);
        scanner.set_detection_window_size(winW, winH);
        scanner.set_padding(padding);
        scanner.set_nuclear_norm_regularization_strength(nuclear);
        scanner.set_max_pyramid_levels(maxLevels);
        scanner.set_min_pyramid_layer_size(minW, minH);
        // Each weight vector takes at least its own four-byte length.
        const auto n = r.count(4);
        std::vector<HogDetector::feature_vector_type> weights(n);
        for (auto& wv : weights) {
            const auto len = r.count(8);
            wv.set_size(len);
            // Copied as bytes because the doubles may be misaligned: the first vector starts at
            // byte 72, but the second has another four-byte length before it and starts four bytes
            // off a multiple of eight.
            std::memcpy(&wv(0), r.take(std::size_t(len) * 8), std::size_t(len) * 8);
        }
        // This error and those of Reader pass the handler below unchanged, since it catches only
        // dlib's own type.
        if (weights.empty() || !r.atEnd()) throw VisionError("face detector file corrupt: " + path.string());
        return HogDetector(scanner, dlib::test_box_overlap(iou, covered), weights);
    } catch (const dlib::error& e) {
        throw VisionError(std::string("face detector file rejected: ") + e.what());
    }
}

// Each level dropped is a coarser image, where the larger faces are found. The weights depend on
// the window and cells, not on the number of levels, so they carry over as they are.
HogDetector withPyramidLevels(const HogDetector& detector, unsigned long levels) {
    HogDetector::image_scanner_type scanner;
    scanner.copy_configuration(detector.get_scanner());
    // Must follow copy_configuration, which would overwrite it with the old number of levels. Zero
    // becomes one.
    scanner.set_max_pyramid_levels(std::max(1ul, levels));
    std::vector<HogDetector::feature_vector_type> weights;
    for (unsigned long i = 0; i < detector.num_detectors(); ++i) weights.push_back(detector.get_w(i));
    return HogDetector(scanner, detector.get_overlap_tester(), weights);
}

void writeCompactPredictor(const std::filesystem::path& datFile, const std::filesystem::path& path) {
    std::ifstream in(datFile, std::ios::binary);
    if (!in) throw VisionError("model file missing: " + datFile.string());
    // The fields of dlib's own stream, read in its order.
    int version = 0;
    dlib::matrix<float, 0, 1> initial;
    std::vector<std::vector<dlib::impl::regression_tree>> forests;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
    dlib::deserialize(version, in);
    if (version != 1) throw VisionError("unknown shape predictor version in " + datFile.string());
    dlib::deserialize(initial, in);
    dlib::deserialize(forests, in);
    dlib::deserialize(anchors, in);
    dlib::deserialize(deltas, in);

    Writer w(path);
    w.bytes(kPredictorMagic, 8);
    w.put<std::uint32_t>(std::uint32_t(initial.size()));
    w.bytes(&initial(0), std::size_t(initial.size()) * 4);
    w.put<std::uint32_t>(std::uint32_t(forests.size()));
    for (std::size_t c = 0; c < anchors.size(); ++c) {
        // The feature pixels as the constructor takes them: anchor landmark plus offset.
        w.put<std::uint32_t>(std::uint32_t(anchors[c].size()));
        for (std::size_t i = 0; i < anchors[c].size(); ++i) {
            const auto a = anchors[c][i];
            // A shape stores x and y in turn, so landmark 30 lies at elements 60 and 61. The sum
            // is an absolute position; dlib's constructor works out anchor and offset again from
            // it.
            w.put<float>(initial(long(2 * a)) + deltas[c][i].x());
            w.put<float>(initial(long(2 * a + 1)) + deltas[c][i].y());
        }
    }
    for (const auto& forest : forests) {
        w.put<std::uint32_t>(std::uint32_t(forest.size()));
        for (const auto& tree : forest) {
            w.put<std::uint32_t>(std::uint32_t(tree.splits.size()));
            for (const auto& s : tree.splits) {
                w.put<std::uint32_t>(std::uint32_t(s.idx1));
                w.put<std::uint32_t>(std::uint32_t(s.idx2));
                w.put<float>(s.thresh);
            }
            w.put<std::uint32_t>(std::uint32_t(tree.leaf_values.size()));
            // A tree without leaves gets dimension 0, which the reader refuses.
            const long dim = tree.leaf_values.empty() ? 0 : tree.leaf_values[0].size();
            w.put<std::uint32_t>(std::uint32_t(dim));
            for (const auto& leaf : tree.leaf_values) w.bytes(&leaf(0), std::size_t(dim) * 4);
        }
    }
    w.finish();
}

dlib::shape_predictor readCompactPredictor(const std::filesystem::path& path) {
    Reader r(path);
    r.expectMagic(kPredictorMagic);
    const auto shapeLen = r.count(4);
    // The shape is made of x, y pairs, so an odd length cannot be one.
    if (shapeLen == 0 || shapeLen % 2) throw VisionError("landmark model corrupt: " + path.string());
    dlib::matrix<float, 0, 1> initial(shapeLen);
    std::memcpy(&initial(0), r.take(std::size_t(shapeLen) * 4), std::size_t(shapeLen) * 4);
    const auto cascades = r.count(4);
    std::vector<std::vector<dlib::vector<float, 2>>> pixels(cascades);
    for (auto& px : pixels) {
        const auto n = r.count(8);
        px.resize(n);
        for (auto& p : px) {
            const float x = r.get<float>(), y = r.get<float>();
            p = dlib::vector<float, 2>(x, y);
        }
    }
    // One pass over the structure finds where each tree's leaves lie; the leaves, 120 000
    // vectors of 136 floats, are then made in parallel.
    struct LeafBlock {
        dlib::impl::regression_tree* tree;
        std::size_t offset;
        std::uint32_t count;
    };
    std::vector<LeafBlock> blocks;
    std::vector<std::vector<dlib::impl::regression_tree>> forests(cascades);
    for (std::size_t c = 0; c < cascades; ++c) {
        auto& forest = forests[c];
        // Sized once before any tree's address is taken below; growing the forest later would
        // leave those pointers dangling.
        forest.resize(r.count(8));
        for (auto& tree : forest) {
            tree.splits.resize(r.count(12));
            for (auto& s : tree.splits) {
                s.idx1 = r.get<std::uint32_t>();
                s.idx2 = r.get<std::uint32_t>();
                s.thresh = r.get<float>();
                // Split indexes point into this cascade's own pixel list, which is why the pixels
                // of all cascades are read first. An index beyond it would read outside the list
                // during detection.
                if (s.idx1 >= pixels[c].size() || s.idx2 >= pixels[c].size())
                    throw VisionError("landmark model corrupt: " + path.string());
            }
            // The size of a leaf is known only from the next field, so the count goes untested
            // here and the take below checks the whole block.
            const auto leaves = r.count(0);
            const auto dim = r.get<std::uint32_t>();
            // A binary tree with 15 splits has 16 leaves; at 136 floats each they fill 16 * 136 *
            // 4 = 8704 bytes.
            if (dim != shapeLen || leaves != tree.splits.size() + 1)
                throw VisionError("landmark model corrupt: " + path.string());
            blocks.push_back({&tree, r.position(), leaves});
            // Skips the leaves and proves they lie within the file, so the parallel copy needs no
            // checks.
            r.take(std::size_t(leaves) * dim * 4);
        }
    }
    if (!r.atEnd()) throw VisionError("landmark model corrupt: " + path.string());
    // take(0) gives the address at the cursor without moving it; taking the position off leads
    // back to the start of the file, from which the offsets count.
    const char* base = r.take(0) - r.position();
    // Each task fills one tree and shares only read-only bytes, so no lock is needed. The call
    // returns when all tasks are done, while the mapping is still alive.
    tbb::parallel_for(std::size_t(0), blocks.size(), [&](std::size_t i) {
        const LeafBlock& b = blocks[i];
        b.tree->leaf_values.resize(b.count);
        const char* p = base + b.offset;
        for (auto& leaf : b.tree->leaf_values) {
            leaf.set_size(shapeLen);
            std::memcpy(&leaf(0), p, std::size_t(shapeLen) * 4);
            p += std::size_t(shapeLen) * 4;
        }
    });
    return dlib::shape_predictor(initial, forests, pixels);
}

}  // namespace zr::vision::detail
