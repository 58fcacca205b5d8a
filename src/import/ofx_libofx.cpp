// libofx itself: called only in the child process that readOfxStatement starts.
#include "import/ofx_reader.h"

#include <libofx/libofx.h>

#include <cstring>

namespace {

// N comes from the array's own size, so a field filled to its last byte without a terminator is
// not read beyond its end. A field not marked valid gives "", whatever it contains.
template <std::size_t N> std::string text(const char (&field)[N], int valid) {
    return valid ? std::string(field, strnlen(field, N)) : std::string();
}

int onAccount(const OfxAccountData data, void* user) {
    auto* report = static_cast<OfxReport*>(user);
    OfxReportAccount a;
    a.id = text(data.account_id, data.account_id_valid);
    a.number = text(data.account_number, data.account_number_valid);
    report->accounts.push_back(std::move(a));
    return 0;
}

// A missing balance is stored as 0 with hasBalance false, so readers must test the flag: a real
// balance of 0 looks the same otherwise.
int onStatement(const OfxStatementData data, void* user) {
    auto* report = static_cast<OfxReport*>(user);
    OfxReportStatement s;
    s.accountId = text(data.account_id, data.account_id_valid);
    s.currency = text(data.currency, data.currency_valid);
    s.hasBalance = data.ledger_balance_valid;
    s.balance = data.ledger_balance_valid ? data.ledger_balance : 0;
    report->statements.push_back(std::move(s));
    return 0;
}

int onTransaction(const OfxTransactionData data, void* user) {
    auto* report = static_cast<OfxReport*>(user);
    // Keeps one transaction more than maxStatementLines, then ignores the rest: memory stays
    // bounded, yet the count still shows that the limit was passed. Returning 0 lets libofx carry
    // on.
    if (report->transactions.size() > maxStatementLines) return 0;
    OfxReportTransaction t;
    t.accountId = text(data.account_id, data.account_id_valid);
    t.hasAmount = data.amount_valid;
    t.amount = data.amount_valid ? data.amount : 0;
    t.hasPosted = data.date_posted_valid;
    t.posted = data.date_posted_valid ? static_cast<long long>(data.date_posted) : 0;
    report->transactions.push_back(std::move(t));
    return 0;
}

} // namespace

OfxReport runLibofx(const std::string& path) {
    // libofx's own messages: none (the child's stderr is /dev/null besides).
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = 0;
    ofx_DEBUG4_msg = ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = 0;
    ofx_ERROR_msg = ofx_show_position = 0;
    OfxReport report;
    // The callbacks must be registered before the file is processed. They fill report through its
    // address while libofx_proc_file runs, and the context is freed before report is returned.
    LibofxContextPtr context = libofx_get_new_context();
    ofx_set_account_cb(context, onAccount, &report);
    ofx_set_statement_cb(context, onStatement, &report);
    ofx_set_transaction_cb(context, onTransaction, &report);
    report.status = libofx_proc_file(context, path.c_str(), OFX);
    libofx_free_context(context);
    return report;
}
