// The OFX reader on any bytes, libofx and its child process included, and the parent's own
// code on its own: the text scan, the decoding of a child's report and the checks of one
// against the other. An input holding "\0\0" is read as OFX text, then a report to check
// against it.
#include "import/ofx_reader.h"
#include "import/statement_check.h"

#include <cstdio>
#include <cstdlib>

static void check(const StatementResult& r, const std::string& name) {
    std::string problem = statementProblem(r);
    if (!problem.empty() || (!r.ok && r.error.rfind(name, 0) != 0)) {
        std::fprintf(stderr, "statement ofx: %s: %s\n", problem.c_str(), r.error.c_str());
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    check(readOfxStatement(bytes, "releve.ofx"), "releve.ofx");

    std::size_t cut = bytes.find(std::string("\0\0", 2));
    std::string text = cut == std::string::npos ? bytes : bytes.substr(0, cut);
    std::string report = cut == std::string::npos ? bytes : bytes.substr(cut + 2);
    OfxTextScan scan = scanOfxText(text);
    OfxReport decoded;
    if (decodeOfxReport(report, decoded)) {
        check(assembleOfxStatement("releve.ofx", scan, decoded), "releve.ofx");
        OfxReport again;
        if (!decodeOfxReport(encodeOfxReport(decoded), again)) std::abort();
    }
    return 0;
}
