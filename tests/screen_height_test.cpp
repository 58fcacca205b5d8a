// The register at the terminal's height: the window is the rows between the header and the
// status line (20 at 23 rows, 21 at 24, 22 at 25, more when taller), at start, from the file,
// after a resize between keys and inside the views that fill the window.
#include "fixture.h"
#include "register_invariants.h"
#include "search_fixture.h"

namespace {

constexpr int heights[] = {23, 24, 25, 40};

// The tests call openAt several times in one body, once for each height, so it must bring back the
// whole start state and not just change the number of rows.
class ScreenHeight : public RegisterTest {
  protected:
    // Starts again on a terminal of that many rows with n numbered operations.
    void openAt(int rows, int n) {
        // The reset comes first because the previous height leaves its account, view and console
        // behind. The console and the terminal's rows must then be in place before openNumbered
        // opens the register on them.
        resetGlobalState();
        console = &con;
        useTerminalRows(rows);
        openNumbered(n);
    }
    static std::string fresh() { return invariants::screenIsFresh(true); }
    // What a row of the register shows of an operation's label.
    static bool rowShows(int row, const std::string& label) {
        // The label starts in column 19, and the blank after it is compared too: without it, "Op
        // 9" would also match a row that shows "Op 99".
        return text(row, 19, 18 + static_cast<int>(label.size()) + 1) == label + " ";
    }
};

TEST_F(ScreenHeight, TheWindowFillsTheRowsBetweenTheHeaderAndTheStatusLine) {
    for (int rows : heights) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        openAt(rows, 100);
        EXPECT_EQ(windowRows(), rows - 3);
        // From the file: the entry line on the last row of the window, the window full.
        EXPECT_EQ(view.windowTop, 100 - (rows - 4));
        // The entry line has index 100, one past the last operation, and index i stands on row i -
        // windowTop + 3. At 24 rows the top is 80, so the bar is on 100 - 80 + 3 = 23.
        EXPECT_EQ(rowOf(view.selected), rows - 1);
        EXPECT_EQ(cursor(), std::make_pair(1, rows - 1));
        EXPECT_TRUE(rowShows(rows - 2, "Op 99"));
        EXPECT_EQ(text(rows, 1, 16), " F1 Aide  Alt+X ");
        EXPECT_EQ(text(rows, 74, 79), "FRANCS");
        EXPECT_EQ(text(rows - 1, 17, 17), "│");
        EXPECT_EQ(cellAttribute(1, rows + 1), 0) << "below the screen";
        EXPECT_EQ(fresh(), "");
    }
}

// The same keys are pressed at each height, with the expected values derived from the page size. A
// page fixed at one height's count would fail at the two others.
TEST_F(ScreenHeight, NavigationKeysCountInWindowRows) {
    for (int rows : heights) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const int page = rows - 3;
        openAt(rows, 200);
        press({keys::Home, keys::PgDn});
        EXPECT_EQ(view.windowTop, page);
        EXPECT_EQ(view.selected, page);
        press({keys::PgUp});
        EXPECT_EQ(view.windowTop, 0);
        // PgUp left the bar on index 0, row 3. With a page of 21, 20 moves down bring it to row
        // 23, the last of the window, without any scroll.
        for (int i = 0; i < page - 1; ++i)
            press({keys::Down});
        ASSERT_EQ(rowOf(view.selected), rows - 1);
        // The count is taken just before the key, so that the difference belongs to this one move
        // and not to the paging above.
        int scrolls = con.scrolls;
        press({keys::Down});
        EXPECT_EQ(con.scrolls, scrolls + 1) << "the last row scrolls the window by one";
        EXPECT_EQ(view.windowTop, 1);
        // With the top at 1, the last row shows index 1 + page - 1, which is page: "Op 21" at 24
        // rows.
        EXPECT_TRUE(rowShows(rows - 1, "Op " + std::to_string(page)));
        press({keys::End});
        // The entry line has index 200 here. At 24 rows the top is 200 - 20 = 180, and the PgUp
        // below takes a full page of 21 from it, giving 159.
        EXPECT_EQ(view.windowTop, 200 - (page - 1));
        press({keys::PgUp});
        EXPECT_EQ(view.windowTop, 200 - (page - 1) - page);
        EXPECT_EQ(fresh(), "");
    }
}

TEST_F(ScreenHeight, AResizeBetweenKeysLaysTheRegisterOutAgain) {
    struct Step {
        keys::Bytes key;
        int rows;   // the screen's rows afterwards
        int top;    // windowTop
        int barRow; // the selection bar's row
    };
    // On the entry line of 100 operations at 25 rows, then Home, then a move down.
    const Step steps[] = {
        {keys::resize(24), 24, 80, 23}, {keys::resize(40), 40, 64, 39},
        {keys::resize(20), 23, 81, 22}, {keys::resize(250), 200, 0, 103},
        {keys::resize(25), 25, 79, 24}, {keys::Home, 25, 0, 3},
        {keys::resize(24), 24, 0, 3},   {keys::PgDn, 24, 21, 3},
        {keys::resize(40), 40, 21, 3},  {keys::resize(24), 24, 21, 3},
    };
    openAt(25, 100);
    for (const Step& s : steps) {
        SCOPED_TRACE("to " + std::to_string(s.rows) + " rows");
        press({s.key});
        EXPECT_EQ(screenRows, s.rows);
        EXPECT_EQ(view.windowTop, s.top);
        EXPECT_EQ(rowOf(view.selected), s.barRow);
        EXPECT_EQ(invariants::viewBounds(), "");
        EXPECT_EQ(fresh(), "");
    }
    // The bar on the last row of a tall window stays in view as the window shrinks.
    press({keys::resize(40), keys::Home});
    for (int i = 0; i < 36; ++i)
        press({keys::Down});
    ASSERT_EQ(rowOf(view.selected), 39);
    press({keys::resize(24)});
    EXPECT_EQ(rowOf(view.selected), 23);
    EXPECT_EQ(view.selected, 36);
    EXPECT_EQ(fresh(), "");
}

// The help screens are written for 25 rows: at 24 the blank row above the buttons goes, at 23
// the blank first row too; every line of text and the buttons stay, at every height and after a
// resize while they are open.
TEST_F(ScreenHeight, HelpScreensKeepEveryLineAndTheirButtons) {
    auto shadows = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "▀";
        return s;
    };
    auto expectSummary = [&](int rows) {
        SCOPED_TRACE("summary at " + std::to_string(rows) + " rows");
        const int shift = rows == 23 ? -1 : 0, buttons = rows == 23 ? 22 : rows == 24 ? 23 : 24;
        EXPECT_EQ(screenRows, rows);
        EXPECT_EQ(text(2 + shift, 36, 41), "  AIDE");
        EXPECT_EQ(text(4 + shift, 3, 16), "      ↑,↓,←,→ ");
        EXPECT_EQ(text(22 + shift, 3, 16), "        Alt+M ");
        EXPECT_EQ(text(buttons, 13, 34), "          OK          ");
        EXPECT_EQ(text(buttons + 1, 14, 35), shadows(22));
        EXPECT_EQ(cursor(), std::make_pair(13, buttons));
    };
    // The detailed help on its page of line 44, the one of 79 characters, on its last row.
    auto expectDetailed = [&](int rows) {
        SCOPED_TRACE("detailed help at " + std::to_string(rows) + " rows");
        const int shift = rows == 23 ? -1 : 0, buttons = rows == 23 ? 22 : rows == 24 ? 23 : 24;
        EXPECT_EQ(screenRows, rows);
        EXPECT_EQ(text(2 + shift, 31, 46), "  AIDE DETAILLEE");
        EXPECT_EQ(text(4 + shift, 2, 19), "           Alt+B :");
        EXPECT_EQ(
            text(22 + shift, 2, 80),
            "         La recherche locale s'effectue seulement sur les opérations affichées.");
        EXPECT_EQ(text(buttons, 35, 45), "    OK    ▄");
        EXPECT_EQ(text(buttons + 1, 36, 45), shadows(10));
        EXPECT_EQ(text(buttons, 2, 6), " /│\\ ");
        EXPECT_EQ(text(buttons + 1, 75, 79), " \\│/ ");
        EXPECT_EQ(cursor(), std::make_pair(35, buttons));
    };
    for (int rows : heights) {
        openAt(rows, 5);
        press({keys::F1}, [&] {
            expectSummary(rows);
            queueKeys({keys::F1, keys::PgDn, keys::Down, keys::Down, keys::Down, keys::Down,
                       keys::Down, keys::Down, keys::Down});
            con.atPause = [&] {
                expectDetailed(rows);
                queueKeys({keys::Escape});
            };
        });
        EXPECT_EQ(fresh(), "");
    }
    // A resize while they are open lays them out again at once, never closing them.
    openAt(25, 5);
    press({keys::F1, keys::resize(23)}, [&] {
        expectSummary(23);
        queueKeys({keys::resize(24)});
        con.atPause = [&] {
            expectSummary(24);
            queueKeys({keys::F1, keys::PgDn, keys::Down, keys::Down, keys::Down, keys::Down,
                       keys::Down, keys::Down, keys::Down, keys::resize(23)});
            con.atPause = [&] {
                expectDetailed(23);
                queueKeys({keys::resize(40)});
                con.atPause = [&] {
                    expectDetailed(40);
                    queueKeys({keys::resize(24)});
                    con.atPause = [&] {
                        expectDetailed(24);
                        queueKeys({keys::Escape});
                    };
                };
            };
        };
    });
    EXPECT_EQ(screenRows, 24);
    EXPECT_EQ(fresh(), "");
}

TEST_F(ScreenHeight, TheLabelListOpensAboveWhenItWouldReachTheStatusLine) {
    for (int rows : heights) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        openAt(rows, 100);
        // The list takes ten rows, from its title to title + 9. At 24 rows a bar on 13 gives rows
        // 14 to 23, just above the status line. With the bar on 14 the list goes to rows 4 to 13,
        // ending right above the bar.
        const int lastBelow = rows - 11; // the last bar row with the list below it
        press({keys::Home, keys::Right});
        for (int row = 3; row < lastBelow; ++row)
            press({keys::Down});
        for (int bar : {lastBelow, lastBelow + 1}) {
            ASSERT_EQ(rowOf(view.selected), bar);
            press({keys::CtrlL}, [&] {
                const int title = bar == lastBelow ? bar + 1 : bar - 10;
                EXPECT_EQ(text(title, 18, 44), "       CHOIX LIBELLE       ");
                EXPECT_LT(title + 9, rows) << "the list keeps off the status line";
                queueKeys({keys::Escape});
            });
            press({keys::Down});
        }
    }
}

TEST_F(ScreenHeight, TheModificationListAndTheHighlightingFollowAResize) {
    openAt(25, 60);
    for (int i = 0; i < 30; ++i)
        press({keys::Up, keys::ch('P')}); // 30 changes
    // The list starts on row 3, so 25 rows show changes 1 to 22 and 40 rows show all 30, down to
    // row 32. Back at 24 rows, End puts change 30 on row 23 and change 10 on row 3.
    press({keys::AltU}, [&] {
        EXPECT_EQ(text(24, 1, 8), "      22");
        queueKeys({keys::resize(40)});
        con.atPause = [&] {
            EXPECT_EQ(screenRows, 40);
            EXPECT_EQ(text(32, 1, 8), "      30") << "the whole list in 37 rows";
            EXPECT_EQ(text(33, 1, 8), "        ");
            EXPECT_EQ(text(40, 2, 14), "ECHAP Retour ");
            queueKeys({keys::resize(24), keys::End});
            con.atPause = [&] {
                EXPECT_EQ(text(3, 1, 8), "      10") << "the end of the list at 21 rows";
                EXPECT_EQ(text(23, 1, 8), "      30");
                EXPECT_EQ(text(24, 2, 14), "ECHAP Retour ");
                queueKeys({keys::Escape});
            };
        };
    });
    EXPECT_EQ(fresh(), "");
    press({keys::CtrlU}, [&] {
        queueKeys({keys::resize(40)});
        con.atPause = [&] {
            EXPECT_EQ(screenRows, 40);
            // The row is worked out from the view after the resize, because the new height may
            // have moved the top.
            EXPECT_EQ(colors(14, view.selected - view.windowTop + 3), "10/6") << "highlighted";
            queueKeys({keys::Escape});
        };
    });
    EXPECT_EQ(fresh(), "");
}

class HeightOfResults : public SearchTest {};

TEST_F(HeightOfResults, TheResultsFillTheWindowAndFollowAResize) {
    // After F5: the "not pointed" criterion, then Enter on the button.
    const Keys notPointed{keys::Down, keys::Right, keys::Down, keys::Space,
                          keys::Down, keys::Down,  keys::Down, keys::Enter};
    resetGlobalState();
    console = &con;
    useTerminalRows(24);
    openNumbered(50);
    // In the dialog grid the keys go from the date box to the pointed box, right, then down to
    // "not pointed", where Space selects it. Three more moves down reach the button.
    play({{Keys{keys::F5} + notPointed,
           [&] {
               EXPECT_EQ(text(23, 19, 24), "Op 20 ");
               EXPECT_EQ(text(24, 29, 53), "   50 opérations trouvées");
               EXPECT_EQ(text(24, 64, 72), "* DEBUT *");
           }},
          {{keys::End},
           [&] {
               // The last page of 50 results in 21 rows starts at 29. At 40 rows the window has
               // 37, and keeping 29 would leave 16 rows empty, so the top comes back to 50 - 37 =
               // 13.
               EXPECT_EQ(resultsTop, 29);
               EXPECT_EQ(text(3, 19, 24), "Op 29 ");
           }},
          {{keys::resize(40)},
           [&] {
               EXPECT_EQ(resultsTop, 13) << "a full page at the end";
               EXPECT_EQ(text(3, 19, 24), "Op 13 ");
               EXPECT_EQ(text(39, 19, 24), "Op 49 ");
               EXPECT_EQ(text(40, 64, 72), "** FIN **");
               EXPECT_EQ(text(1, 50, 67), "      Somme totale");
           }},
          {{keys::Escape}}});
    EXPECT_EQ(invariants::screenIsFresh(true), "");
}

TEST_F(ScreenHeight, CtrlCOpensTheQuitBoxAsAltXDoes) {
    openAt(25, 3);
    press({keys::Up, keys::ch('P')});
    bool ended = press({keys::named("Ctrl+C")}, [&] {
        EXPECT_EQ(text(7, 10, 70), "  ═══════════════════════  QUITTER  ═══════════════════════  ");
        queueKeys({keys::Escape});
    });
    // Escape in the box keeps the session running, and the change made with P is still there,
    // unsaved.
    EXPECT_FALSE(ended);
    EXPECT_TRUE(account.dirty);
}

} // namespace
