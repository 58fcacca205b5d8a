// The CSV reader on any bytes, with the columns found from the header and, when the first
// line reads as a column override ("date=1,montant=3"), with those columns for the rest.
#include "import/statement.h"
#include "import/statement_check.h"

#include <cstdio>
#include <cstdlib>

static void check(const StatementResult& r) {
    std::string problem = statementProblem(r);
    if (!problem.empty() || (!r.ok && r.error.rfind("releve.csv", 0) != 0)) {
        std::fprintf(stderr, "statement csv: %s: %s\n", problem.c_str(), r.error.c_str());
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    detectStatementFormat(bytes, "releve.csv");
    check(readCsvStatement(bytes, "releve.csv", {}));

    std::size_t eol = bytes.find('\n');
    if (eol != std::string::npos && eol < 200) {
        CsvColumns columns;
        std::string error;
        if (parseCsvColumns(bytes.substr(0, eol), columns, error))
            check(readCsvStatement(bytes.substr(eol + 1), "releve.csv", columns));
    }
    return 0;
}
