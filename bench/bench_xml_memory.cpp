// Loads the costliest document the loader accepts, of one shape, and prints its size, the load
// time and the peak resident memory of the process. Run one shape per process, since the peak
// never goes down: bench_xml_memory elements|mixed|attributes|comments|text|
// wide-elements|wide-attributes|includes
#include "xml/lumoxmldata.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace {

const TxdataLoadLimits kLimits;

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes a file piece by piece, so that building it does not raise the peak being measured.
class Writer {
public:
    Writer(const std::string& path, bool wide) : out_(path, std::ios::binary), wide_(wide) {
        if (wide_) {
            out_ << "\xFF\xFE";
            bytes_ = 2;
        }
    }
    ~Writer() {
        out_.flush();
        if (!out_) {
            std::fprintf(stderr, "cannot write the test file\n");
            std::exit(1);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Put(const std::string& ascii) {
        for (const char c : ascii) {
            out_.put(c);
            if (wide_) {
                out_.put('\0');
            }
        }
        bytes_ += static_cast<int64_t>(ascii.size()) * (wide_ ? 2 : 1);
    }
    // Repeats Piece while there is room for it and for Reserve more bytes.
    void Fill(const std::string& piece, int64_t size, int64_t reserve) {
        const int64_t step = static_cast<int64_t>(piece.size()) * (wide_ ? 2 : 1);
        while (bytes_ + step + reserve <= size) {
            Put(piece);
        }
    }
    int64_t Bytes() const { return bytes_; }

private:
    std::ofstream out_;
    bool wide_;
    int64_t bytes_ = 0;
};

// One element holding Piece as often as the bound allows; blanks fill the rest.
int64_t WriteFilled(const std::string& path, const std::string& open, const std::string& piece,
                    const std::string& close, int64_t size, bool wide = false) {
    Writer w(path, wide);
    w.Put(open);
    const int64_t closeBytes = static_cast<int64_t>(close.size()) * (wide ? 2 : 1);
    w.Fill(piece, size, closeBytes);
    w.Fill(" ", size, closeBytes);
    w.Put(close);
    return w.Bytes();
}

// A main file of includes, each included file a full one of text and empty elements, up to the
// bound of the whole document.
int64_t WriteIncludes(const std::filesystem::path& dir) {
    const std::string tag = "<xi:include href='p0000.xml'/>";
    const int64_t parts = (kLimits.MaxDocumentBytes - 7) / (kLimits.MaxFileBytes + 30);
    const int64_t mainBytes = 7 + static_cast<int64_t>(tag.size()) * (parts + 1);
    {
        Writer w((dir / "main.xml").string(), false);
        w.Put("<r>");
        for (int64_t i = 0; i <= parts; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "<xi:include href='p%04lld.xml'/>",
                          static_cast<long long>(i));
            w.Put(name);
        }
        w.Put("</r>");
    }
    int64_t total = mainBytes;
    for (int64_t i = 0; i <= parts; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%04lld.xml", static_cast<long long>(i));
        const int64_t room = std::min(kLimits.MaxFileBytes, kLimits.MaxDocumentBytes - total);
        total += WriteFilled((dir / name).string(), "<p>", "x<a/>", "</p>", room);
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    const std::string shape = argc > 1 ? argv[1] : "elements";
    std::string pattern = (std::filesystem::temp_directory_path() / "xmlbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::string main = (dir / "main.xml").string();
    const int64_t file = kLimits.MaxFileBytes;
    const std::map<std::string, std::function<int64_t()>> shapes = {
        {"elements", [&] { return WriteFilled(main, "<r>", "<a/>", "</r>", file); }},
        {"mixed", [&] { return WriteFilled(main, "<r>", "x<a/>", "</r>", file); }},
        {"attributes", [&] { return WriteFilled(main, "<r ", "_=", "/>", file); }},
        {"comments", [&] { return WriteFilled(main, "<r>", "<!---->", "</r>", file); }},
        {"text", [&] { return WriteFilled(main, "<r>", "\x80", "</r>", file); }},
        {"wide-elements", [&] { return WriteFilled(main, "<r>", "<a/>", "</r>", file, true); }},
        {"wide-attributes", [&] { return WriteFilled(main, "<r ", "_=a", "/>", file, true); }},
        {"includes", [&] { return WriteIncludes(dir); }},
    };
    const auto it = shapes.find(shape);
    if (it == shapes.end()) {
        std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
        return 2;
    }
    const int64_t bytes = it->second();
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    try {
        const std::unique_ptr<TxdataDocument> doc = LoadXdataDocument(main);
        std::printf("%s: %lld bytes loaded, %d children of the root\n", shape.c_str(),
                    static_cast<long long>(bytes), doc->GetChildCount());
    } catch (const std::exception& e) {
        std::printf("%s: %lld bytes refused: %s\n", shape.c_str(), static_cast<long long>(bytes),
                    e.what());
        status = 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  load and free: %.2f s, peak RSS %ld MiB (%ld MiB before loading)\n", seconds,
                PeakKiB() / 1024, before / 1024);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
