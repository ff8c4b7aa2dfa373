#pragma once
// Hand-over of work to the main thread (the process's first thread).
//
// A worker calls Synchronize: the closure is queued, the main thread is woken
// (through the Qt event loop when an application object exists, and through a
// condition variable for main-thread waits), and the worker blocks until the
// closure has run. An exception thrown by the closure is raised again in the
// worker. On the main thread the closure runs at once.
//
// The queue is drained by the event loop, by every main-thread wait that goes
// through WaitWithSynchronize, and by CheckSynchronize.

#include <functional>

// True on the process's first thread.
bool IsMainThread();

void Synchronize(const std::function<void()> &closure);

// Runs the queued closures (main thread only; elsewhere it does nothing).
// Returns true when at least one closure ran.
bool CheckSynchronize();

// Main thread: waits until done() is true or timeoutMs passes (-1 waits for
// ever), running queued closures meanwhile and nothing else. Returns done().
// Elsewhere: the same wait without running closures.
bool WaitWithSynchronize(const std::function<bool()> &done, int timeoutMs);

// Wakes a main-thread wait so that it tests its condition again. Call it after
// changing what the condition reads (a worker that finished, for example).
void WakeMainThread();
