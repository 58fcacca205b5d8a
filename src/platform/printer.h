// The real printer: the print document handed to talvor-export, found beside the running
// program, which draws it and sends it to the system's printer or writes a PDF, and answers
// with one line saying where it went. It runs as a process of its own, so that the register
// stays a static program without a heap; the register waits for it at most printDeadline
// milliseconds.
#pragma once

#include <cstddef>

inline constexpr int printDeadlineMilliseconds = 10000;

// Starts the printing program; the PDF, when there is no printer, goes to pdfStem.pdf.
void startPrintProcess(const char* pdfStem);
// Hands it the document's text.
void writeToPrintProcess(const char* text, std::size_t length);
// Ends the document, waits for the answer and the end of the program; its line (or why there
// is none) into message, as UTF-8.
void finishPrintProcess(char* message, std::size_t size);
