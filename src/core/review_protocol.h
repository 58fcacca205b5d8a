// The words of the review's answer: what `talvor-import --revue` writes on its standard output
// (import/review_plan) and the register's review (F3) reads (core/statement_review), after
// talvor-import read the account's file image (the account as it is in the register's memory)
// on its standard input. Both sides spell the records, their fields, the fates and the version
// from here only, and tests/import/review_protocol_test.cpp writes and reads every record.
//
// Lines of tab-separated fields, each ending with "\n", the first field naming the record.
// Texts are CP437 bytes as the register shows them (the statement's UTF-8 with the letters
// CP437 lacks as their nearest ones), with no byte below 0x20 nor 0x7F: those become '?'; the
// texts the register only hands on to the companion file (core/import_record) are its UTF-8 as
// it is (named UTF-8 below).
// Numbers are decimal; a date is AAAAMMJJ, or "-" for none; an amount is in cents of the
// statement's currency; an operation is its index in the account as read.
//
//   talvor-revue <version>             always first: the format and its version
//
// then one of four answers.
//
// The statement cannot be reviewed (not read, a currency the register does not hold ...):
//   erreur <message>                   the import's French message
//
// The file holds several accounts and none was chosen (--rang): the register asks.
//   comptes <n>                        n accounts follow, in file order
//   compte <rang> <nom> <type> <carte 0|1> <lignes> <solde|-> <retenu 0|1>
//                                      rang 1 for the first; nom as the report names it;
//                                      retenu: the one talvor-import takes without --numero
//
// A CSV file whose columns the import cannot find, and none were named: the register asks.
//   colonnes <n> <ligne d'en-tête|-> <en-tête UTF-8|->
//                                      n columns follow; the header row's line in the file and
//                                      its text as the companion remembers it (its tabs as
//                                      spaces), "-" when the file has none
//   colonne <numéro> <nom> <exemple> <exemple> <exemple>
//                                      1 for the first: its header cell, then its cells on the
//                                      first rows of data ("" where a row has none)
//   fin
//
// The plan:
//   releve <format> <banque> <numéro> <type> <carte 0|1> <devise EUR|FRF> <début|-> <fin|->
//          <solde|-> <date du solde|-> <comparé 0|1> <date du solde banque> <lignes>
//          <compte UTF-8>
//                                      the statement: format (OFX, QIF, CSV), the bank's code
//                                      and the account's number ("" unsaid), its type, whether
//                                      a card's, the currency, the period, the closing balance
//                                      and its date, whether that balance is compared with the
//                                      register's (given, and not a card's), the date the bank
//                                      balance is taken at, the number of "ligne" records, and
//                                      the account as the companion's records name it
//                                      ("banque/numéro/type")
//   fichier <taille> <empreinte> <nom UTF-8>
//                                      the statement file: its bytes, the ContentHash of them
//                                      (16 hexadecimal digits), its name without the folder
//   solde <cents>                      the register's bank balance at that date with no line
//                                      accepted
//   apres <opération>                  one for each pointed operation dated after that date
//                                      that no line matched: outside that balance
//   ligne <date> <cents> <libellé> <sort> <opération|-> <candidats|-> <ajout> <francs>
//         <importée 0|1> <identité UTF-8> <catégorie UTF-8>
//                                      one per statement line, in the statement's order: the
//                                      bank's date and amount, its label (at most
//                                      reviewLabelCharacters), its fate (reviewFateNames), the
//                                      operation it points or already pointed, or that it may
//                                      be with another amount (ecart), the operations it may be
//                                      (ambigue, or ecart when several may equally, its
//                                      operation then "-") or that carry its cheque number
//                                      (montant) as indexes joined by ",", then what an
//                                      addition of it is: its label (the register's 26
//                                      characters at most) and its amount in francs, with 17
//                                      significant digits so that it reads back exactly;
//                                      whether an earlier import recorded it (deja: déjà
//                                      importée), its identity and the bank's category as the
//                                      companion's records give them ("" for no category)
//   fin                                the plan is whole
//
// The account may not have room for every addition: the register lets the user accept those
// that fit.
#pragma once

#include <cstddef>
#include <cstdint>

// Bumped whenever a record, a field or its meaning changes: the register refuses another.
inline constexpr int reviewFormatVersion = 4;

// A record: its name, and how many fields it has with the name.
struct ReviewRecordKind {
    const char* name;
    int fields;
};

namespace review_record {
inline constexpr ReviewRecordKind head{"talvor-revue", 2};
inline constexpr ReviewRecordKind refusal{"erreur", 2};
inline constexpr ReviewRecordKind accounts{"comptes", 2};
inline constexpr ReviewRecordKind account{"compte", 8};
inline constexpr ReviewRecordKind columns{"colonnes", 4};
inline constexpr ReviewRecordKind column{"colonne", 6};
inline constexpr ReviewRecordKind statement{"releve", 15};
inline constexpr ReviewRecordKind file{"fichier", 4};
inline constexpr ReviewRecordKind base{"solde", 2};
inline constexpr ReviewRecordKind after{"apres", 2};
inline constexpr ReviewRecordKind line{"ligne", 12};
inline constexpr ReviewRecordKind end{"fin", 1};
inline constexpr ReviewRecordKind all[] = {head,      refusal, accounts, account, columns, column,
                                           statement, file,    base,     after,   line,    end};
} // namespace review_record

inline constexpr char reviewFieldSeparator = '\t';
inline constexpr char reviewIndexSeparator = ','; // between the candidates
inline constexpr char reviewNone[] = "-";         // no date, no operation, no balance
inline constexpr char reviewEuros[] = "EUR", reviewFrancs[] = "FRF";

// What a statement line is for the account.
enum class ReviewFate : std::uint8_t {
    toPoint,        // matches an operation not pointed yet
    alreadyPointed, // matches a pointed operation: nothing to do
    toAdd,          // no operation: added, pointed
    ambiguous,      // may be any of its candidates
    otherAmount,    // a cheque whose number operations carry with another amount
    amountDiffers,  // "montant différent ?": near an operation of another amount (its operation,
                    // or its candidates when several may equally be)
};
// Each fate as the answer names it, in the order of ReviewFate.
inline constexpr const char* reviewFateNames[] = {"pointer", "deja",    "ajouter",
                                                  "ambigue", "montant", "ecart"};

// The most characters of the texts (CP437 bytes): the format's name, the statement's label,
// the account's name, its type, the bank's code, the import's message.
inline constexpr std::size_t reviewFormatCharacters = 12;
inline constexpr std::size_t reviewLabelCharacters = 40;
inline constexpr std::size_t reviewNameCharacters = 40;
inline constexpr std::size_t reviewTypeCharacters = 20;
inline constexpr std::size_t reviewBankCharacters = 20;
inline constexpr std::size_t reviewMessageCharacters = 400;
// The columns of a CSV the register lets the user name, and the rows of data it shows of them.
inline constexpr int reviewColumns = 32;
inline constexpr int reviewColumnExamples = 3;
inline constexpr std::size_t reviewCellCharacters = 24;
// The most bytes of the UTF-8 texts handed on to the companion: a line's identity and category,
// the account, the file's name, a header row, the columns named.
inline constexpr std::size_t reviewRecordTextBytes = 1024;
