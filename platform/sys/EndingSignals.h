// The signals that ask the program to end (SIGTERM, SIGHUP, SIGINT) as a readable descriptor, so
// that the message loop takes them like any other input and the program ends in order.
#pragma once

// Catches the ending signals (in whichever thread they arrive) and opens the descriptor they
// arrive on. Nothing is blocked: every child the process starts, by whatever means, begins with
// the ordinary signal state. A signal the process was started with ignored stays ignored. False
// when no descriptor could be made; the signals then keep their action.
bool CatchEndingSignals();
// The descriptor (-1 when none).
int EndingSignalDescriptor();
// Takes one arrived signal off the descriptor: its number, or 0 when none is waiting.
int TakeEndingSignal();
// Gives the signals their default action again and closes the descriptor; a signal that arrived
// and was not taken then acts at once.
void ReleaseEndingSignals();
