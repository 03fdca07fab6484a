// Parsing a generated configuration-like document of about 4 MB (fixed content): the kit's
// XML parser next to pugixml on the same bytes (when pugixml was found at configure time),
// in place and with copies of the strings. Both run under equal memory conditions: each
// parses once before it is timed, and glibc neither trims its heap nor maps large blocks of
// its own, so that neither parser pays fresh pages on every parse. Each benchmark runs
// VeskBench::ROUNDS times; the run ends with the time ratios of the medians, kit / pugixml
// (below 1: the kit is faster).
#include <vesk/common/library.h>
#include <vesk/common/parser/xml/xmlparser.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"
#include "support/ratioreporter.h"

#ifdef VESK_BENCH_WITH_PUGIXML
#include <pugixml.hpp>
#endif

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace VESK::Common;
using VESK::Common::Parser::XML::XMLParser;

namespace {

// About 4 MB in the style of the kit's files: nested elements, attributes, short texts,
// empty elements, comments and TAB indentation.
std::string const& document() {
    static std::string const text = [] {
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<world version=\"3\">\n";
        char line[1024];
        for (int i = 0; doc.size() < 4 * 1024 * 1024; ++i) {
            std::snprintf(line, sizeof(line),
                          "\t<!-- entity %d -->\n"
                          "\t<entity id=\"%d\" name=\"entity%d\" kind=\"%s\" active=\"%d\">\n"
                          "\t\t<position>%d.5/%d.25/-%d</position>\n"
                          "\t\t<speed>%d.75</speed>\n"
                          "\t\t<flags/>\n"
                          "\t\t<behaviours>\n"
                          "\t\t\t<behaviour type=\"seek\" weight=\"0.500000\"/>\n"
                          "\t\t\t<behaviour type=\"avoid\" weight=\"%d.250000\">\n"
                          "\t\t\t\t<radius>%d</radius>\n"
                          "\t\t\t</behaviour>\n"
                          "\t\t</behaviours>\n"
                          "\t</entity>\n",
                          i, i, i, i % 3 == 0 ? "scout" : "guard", i % 2, i % 100, i % 37, i % 11, i % 7, i % 5,
                          i % 13);
            doc += line;
        }
        doc += "</world>\n";
        return doc;
    }();
    return text;
}

void parseWithKit(benchmark::State& state, bool copyStrings) {
    std::string const& doc = document();
    std::vector<char> buffer(doc.size());
    XMLParser* parser = new (Library::getTempAlloc()) XMLParser();
    std::memcpy(buffer.data(), doc.data(), doc.size());
    if (parser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), copyStrings) == nullptr) {
        state.SkipWithError("the kit refused the document");
    }
    for (auto _ : state) {
        std::memcpy(buffer.data(), doc.data(), doc.size());
        benchmark::DoNotOptimize(parser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), copyStrings));
    }
    delete parser;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_KitInPlace(benchmark::State& state) {
    parseWithKit(state, false);
}

void BM_KitCopyStrings(benchmark::State& state) {
    parseWithKit(state, true);
}

BENCHMARK(BM_KitInPlace)->Unit(benchmark::kMillisecond)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_KitCopyStrings)->Unit(benchmark::kMillisecond)->Repetitions(VeskBench::ROUNDS);

#ifdef VESK_BENCH_WITH_PUGIXML
// pugixml with its default options (it also normalises line ends and decodes references,
// which the kit leaves to its callers).
void parseWithPugi(benchmark::State& state, bool inPlace) {
    std::string const& doc = document();
    std::vector<char> buffer(doc.size());
    pugi::xml_document tree;
    if (!tree.load_buffer(doc.data(), doc.size())) {
        state.SkipWithError("pugixml refused the document");
    }
    for (auto _ : state) {
        pugi::xml_parse_result result;
        if (inPlace) {
            std::memcpy(buffer.data(), doc.data(), doc.size());
            result = tree.load_buffer_inplace(buffer.data(), buffer.size());
        } else {
            result = tree.load_buffer(doc.data(), doc.size());
        }
        if (!result) {
            state.SkipWithError("pugixml refused the document");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_PugiInPlace(benchmark::State& state) {
    parseWithPugi(state, true);
}

void BM_PugiCopy(benchmark::State& state) {
    parseWithPugi(state, false);
}

BENCHMARK(BM_PugiInPlace)->Unit(benchmark::kMillisecond)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_PugiCopy)->Unit(benchmark::kMillisecond)->Repetitions(VeskBench::ROUNDS);
#endif

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    // Large blocks stay in the heap and the heap is never trimmed: otherwise pugixml's
    // pages go back to the system after each parse and it pays thousands of page faults
    // per parse, which the kit's allocator does not.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
    VeskBench::CommonLibrary common;
    VeskBench::RatioReporter reporter;
    int result = VeskBench::runBenchmarks(&reporter);
#ifdef VESK_BENCH_WITH_PUGIXML
    reporter.printTimeRatio("XML in place, pugixml", "BM_KitInPlace", "BM_PugiInPlace");
    reporter.printTimeRatio("XML with copied strings, pugixml", "BM_KitCopyStrings", "BM_PugiCopy");
    double load[3] = {-1, -1, -1};
    getloadavg(load, 3);
    std::printf("load average (1, 5, 15 min): %.2f %.2f %.2f\n", load[0], load[1], load[2]);
#else
    std::printf("pugixml not found at build time: no comparison\n");
#endif
    return result;
}
