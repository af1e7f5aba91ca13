// The signals that ask the program to end (SIGTERM, SIGHUP, SIGINT) as a readable descriptor, so
// that the message loop takes them like any other input and the program ends in order.
#pragma once

// Blocks the ending signals in the calling thread (and so in every thread it starts later: call it
// first in main) and opens the descriptor they arrive on. False when no descriptor could be made;
// the signals are then unblocked again and keep their default action.
bool BlockEndingSignals();
// The descriptor (-1 when none).
int EndingSignalDescriptor();
// Takes one arrived signal off the descriptor: its number, or 0 when none is waiting.
int TakeEndingSignal();
// Closes the descriptor and unblocks the signals (their default action applies again).
void UnblockEndingSignals();
