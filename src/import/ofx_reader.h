// OFX: the parts of the reader, each usable on its own (by format detection, the tests and
// the fuzzer). libofx runs in a child process (isolated_run.h) and sends back an OfxReport;
// the parent reads the dates and amounts from the file's own text (OfxTextScan), since libofx
// turns dates into instants with time zones and a calendar date cannot be had back from them.
#pragma once

#include "import/isolated_run.h"
#include "import/statement.h"

#include <string>
#include <string_view>
#include <vector>

// Whether the bytes are OFX at all: the OFXHEADER of 1.x at the start, or <?OFX or <OFX> near
// the start.
bool looksLikeOfx(std::string_view bytes);

// ---- The file's own text ------------------------------------------------------------------

struct OfxTextValue {
    std::string text; // the element's value as written (at most 256 bytes), "" if absent
    int line = 0;     // line of its tag; 0 if absent
    bool present() const { return line > 0; }
};

struct OfxTextTransaction {
    int line = 0;      // line of <STMTTRN>
    int statement = 0; // index of its statement in OfxTextScan::statements
    OfxTextValue posted, amount, type, checkNumber, name, memo, id;
};

struct OfxTextStatement {
    bool creditCard = false; // CCSTMTRS rather than STMTRS
    bool closed = false;     // its end tag was found
    bool hasList = false;    // it holds a BANKTRANLIST
    int line = 0;
    OfxTextValue currency, bank, account, accountType, start, end, balance, balanceDate;
};

struct OfxTextScan {
    std::vector<OfxTextStatement> statements;     // at most maxOfxStatements
    std::vector<OfxTextTransaction> transactions; // every STMTTRN, in file order
    bool investment = false;                      // an INVSTMTRS was seen
};

inline constexpr std::size_t maxOfxStatements = 16;

// Reads tags and values from SGML or XML OFX text without interpreting anything else; any
// bytes are accepted. At most maxStatementLines + 1 transactions are kept, and the
// transactions of statements beyond maxOfxStatements are not.
OfxTextScan scanOfxText(std::string_view bytes);

// A value's text as clean UTF-8: Windows-1252 unless valid UTF-8, its character references
// (&amp; &#233; &#xE9; &eacute; ...) decoded, control characters as spaces, NULs dropped.
std::string ofxText(std::string_view raw);

// ---- What libofx found --------------------------------------------------------------------

struct OfxReportAccount {
    std::string id;     // libofx's account id (bank, branch and account numbers)
    std::string number; // ACCTID
};

struct OfxReportStatement {
    std::string accountId, currency;
    bool hasBalance = false;
    double balance = 0;
};

struct OfxReportTransaction {
    std::string accountId;
    bool hasAmount = false;
    double amount = 0;
    bool hasPosted = false;
    long long posted = 0; // time_t as libofx computed it
};

struct OfxReport {
    std::vector<OfxReportAccount> accounts;
    std::vector<OfxReportStatement> statements;
    std::vector<OfxReportTransaction> transactions;
    int status = 0; // what libofx_proc_file returned
};

// Runs libofx on a file in the calling process (the child's work).
OfxReport runLibofx(const std::string& path);

// The report as bytes on the pipe, and back; decoding refuses anything but a whole, well-formed
// report within fixed bounds.
std::string encodeOfxReport(const OfxReport& report);
bool decodeOfxReport(std::string_view bytes, OfxReport& report);

// The statements from the text and libofx's report, each checked against the other.
StatementResult assembleOfxStatement(const std::string& fileName, const OfxTextScan& scan,
                                     const OfxReport& report);

// readOfxStatement with other limits for the child.
StatementResult readOfxStatement(const std::string& bytes, const std::string& fileName,
                                 const IsolationLimits& limits);
