// The QIF reader on any bytes: a refusal naming the file, or a statement of sane values.
#include "import/statement.h"
#include "import/statement_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    detectStatementFormat(bytes, "releve.qif");
    StatementResult r = readQifStatement(bytes, "releve.qif");
    std::string problem = statementProblem(r);
    if (!problem.empty() || (!r.ok && r.error.rfind("releve.qif", 0) != 0)) {
        std::fprintf(stderr, "statement qif: %s: %s\n", problem.c_str(), r.error.c_str());
        std::abort();
    }
    return 0;
}
