#pragma once
// engine/async, its front page and section index.
// Tasks and the main thread: Task<T> coroutines, cancellation, timed waits, WhenAll, events,
// progress, the hand-off to the main thread and the worker pool. No engine objects: every other
// module builds on it.
//
// Include this header for the whole module, or one section for a part of it:
//   cancellation_token.hpp  Cooperative cancellation: a source that cancels once, tokens that …
//   delay.hpp               Timed waits on the main context
//   event.hpp               Multicast event: a list of callbacks raised in subscription order
//   main_thread.hpp         The main thread is the one that runs the main Asio io_context: every …
//   progress.hpp            Progress reporting: Report() may be called from any thread
//   task.hpp                Task<T>: the result of an asynchronous operation
//   unhandled_error.hpp     Where failures that nobody awaits end up (fire-and-forget tasks, …
//   usable_cpus.hpp         The CPUs this process may run on
//   when_all.hpp            WhenAll: completes when every task has
//   worker_pool.hpp         The worker threads: Run() moves a function off the main thread and …

#include "engine/async/cancellation_token.hpp"
#include "engine/async/delay.hpp"
#include "engine/async/event.hpp"
#include "engine/async/main_thread.hpp"
#include "engine/async/progress.hpp"
#include "engine/async/task.hpp"
#include "engine/async/unhandled_error.hpp"
#include "engine/async/usable_cpus.hpp"
#include "engine/async/when_all.hpp"
#include "engine/async/worker_pool.hpp"
