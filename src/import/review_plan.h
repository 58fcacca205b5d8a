// The plan of a statement as the register's review (F3) reads it: what `talvor-import --revue`
// writes on its standard output, after reading the account's file image (the account as it is
// in the register's memory) on its standard input. The register runs talvor-import as a child
// process, since it has no heap and the import's readers do; this is the one description of
// the format, which core/statement_review reads with fixed arrays.
//
// Lines of tab-separated fields, each ending with "\n", the first field naming the record.
// Texts are CP437 bytes as the register shows them (the statement's UTF-8 with the letters
// CP437 lacks as their nearest ones), with no byte below 0x20 nor 0x7F: those become '?'.
// Numbers are decimal; a date is AAAAMMJJ, or "-" for none; an amount is in cents of the
// statement's currency; an operation is its index in the account as read.
//
//   talvor-revue 1                     always first: the format and its version
//
// then one of three answers.
//
// The statement cannot be reviewed (not read, a currency the register does not hold, past
// the account's 9,999 operations ...):
//   erreur <message>                   the import's French message
//
// The file holds several accounts and none was chosen (--rang): the register asks.
//   comptes <n>                        n accounts follow, in file order
//   compte <rang> <nom> <type> <carte 0|1> <lignes> <solde|-> <retenu 0|1>
//                                      rang 1 for the first; nom as the report names it;
//                                      retenu: the one talvor-import takes without --numero
//
// The plan:
//   releve <format> <banque> <compte> <type> <carte 0|1> <devise EUR|FRF> <début|-> <fin|->
//          <solde|-> <date du solde|-> <comparé 0|1> <date du solde banque> <lignes>
//                                      the statement: format (OFX, QIF, CSV), the bank's code
//                                      ("" unsaid), the account as named, its type, whether a
//                                      card's, the currency, the period, the closing balance
//                                      and its date, whether that balance is compared with the
//                                      register's (given, and not a card's), the date the bank
//                                      balance is taken at, and the number of "ligne" records
//   solde <cents>                      the register's bank balance at that date with no line
//                                      accepted
//   apres <opération>                  one for each pointed operation dated after that date
//                                      that no line matched: outside that balance
//   ligne <date> <cents> <libellé> <sort> <opération|-> <candidats|-> <ajout> <francs>
//                                      one per statement line, in the statement's order: the
//                                      bank's date and amount, its label (at most
//                                      reviewLabelCharacters), its fate (pointer, deja,
//                                      ajouter, ambigue, montant: same cheque number, another
//                                      amount, ecart: "montant différent ?", an operation of
//                                      another amount near it), the operation it points or
//                                      already pointed, or that it may be with another amount
//                                      (ecart), the operations it may be (ambigue, or ecart
//                                      when several may equally, its operation then "-") or
//                                      that carry its cheque number (montant) as indexes
//                                      joined by ",", then
//                                      what an addition of it is: its label (the register's
//                                      26 characters at most) and its amount in francs, with
//                                      17 significant digits so that it reads back exactly
//   fin                                the plan is whole
#pragma once

#include "import/import_run.h"

#include <string>

inline constexpr int reviewFormatVersion = 1;
// The statement's labels are cut there: the review shows less.
inline constexpr std::size_t reviewLabelCharacters = 40;

// The answer to the review of request.statementPath against the account in memory. With
// accountChosen false, a file of several accounts gives the list of its accounts, whatever
// runImport would choose; otherwise request names the account (or the file holds one).
std::string reviewAnswer(const ImportRequest& request, bool accountChosen);
