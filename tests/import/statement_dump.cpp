// talvor_statement_dump FILE [COLUMNS]: the statement lines that the readers find in FILE (of
// every account), one a line as "YYYY-MM-DD<TAB>amount<TAB>name", for the tests that compare them
// with other tools.
#include "import/statement.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: talvor_statement_dump FILE [COLUMNS]\n");
        return 2;
    }
    std::string path = argv[1], bytes, error;
    if (!readStatementFile(path, bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    CsvColumns columns;
    if (argc == 3 && !parseCsvColumns(argv[2], columns, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    StatementResult r = readStatement(bytes, path, StatementReadOptions{columns});
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 1;
    }
    for (const Statement& st : r.statements)
        for (const StatementLine& l : st.lines) {
            long long a = l.cents < 0 ? -l.cents : l.cents;
            std::printf("%04d-%02d-%02d\t%s%lld.%02lld\t%s\n", l.date.year, l.date.month,
                        l.date.day, l.cents < 0 ? "-" : "", a / 100, a % 100, l.name.c_str());
        }
    return 0;
}
