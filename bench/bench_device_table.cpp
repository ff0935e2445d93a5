// Builds the device table from the part description files and, in the same run, lets libxml2
// parse the same files; prints both times. Usage: bench_device_table [folder] [rounds]
#include "engine/DeviceTableBuilder.h"
#include "xml/lumoxmldata.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <libxml/parser.h>
#include <string>
#include <vector>

namespace {

// Runs Work once and returns the time it took on the steady clock, in milliseconds, so a change of
// the wall clock cannot skew it.
double Milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct Figures {
    std::vector<double> runs;
    double Min() const { return *std::min_element(runs.begin(), runs.end()); }
    double Median() const {
        std::vector<double> s = runs;
        std::sort(s.begin(), s.end());
        // Takes the upper middle of a sorted copy: index 3 of 7 runs, index 2 of 4. With no runs,
        // both Min and Median would read past the end.
        return s[s.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : VARNOS_PARTDESC_DIR;
    // A count that is not a number or is below 1 becomes 1, so every Figures gets at least one
    // run.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<std::string> files;
    std::error_code ec;
    // A folder that cannot be read sets ec and ends the loop, leaving files empty for the check
    // below. Only the folder's own entries are read, not its subfolders.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() == ".xml") {
            files.push_back(it->path().string());
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no part description files in %s\n", folder.c_str());
        return 1;
    }
    xmlInitParser();
    Figures table;
    Figures load;
    Figures libxml;
    size_t lines = 0;
    // Interleaved rounds, so a busy machine slows all three alike.
    for (int r = 0; r < rounds; ++r) {
        table.runs.push_back(
            Milliseconds([&] { lines = varnos::BuildDeviceTableLines(folder).size(); }));
        load.runs.push_back(Milliseconds([&] {
            for (const std::string& f : files) {
                (void)LoadXdataDocument(f);
            }
        }));
        libxml.runs.push_back(Milliseconds([&] {
            for (const std::string& f : files) {
                // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while it
                // parses.
                xmlDocPtr doc = xmlReadFile(f.c_str(), nullptr, XML_PARSE_NONET);
                xmlFreeDoc(doc);
            }
        }));
    }
    xmlCleanupParser();
    std::printf("%zu files, %zu table lines, %d rounds (ms: min / median)\n", files.size(), lines,
                rounds);
    std::printf("  device table (load + values + sort): %8.1f / %8.1f\n", table.Min(),
                table.Median());
    std::printf("  our loader alone                   : %8.1f / %8.1f\n", load.Min(),
                load.Median());
    std::printf("  libxml2 xmlReadFile + xmlFreeDoc   : %8.1f / %8.1f\n", libxml.Min(),
                libxml.Median());
    // Above 1 means building the table takes longer than libxml2 takes to parse the same files.
    std::printf("  device table / libxml2 (median)    : %8.2f\n", table.Median() / libxml.Median());
    return 0;
}
