// The native module of the workspace index (quorin_workspace.node): starts index builds on
// threads of their own and hands the results to JavaScript as typed arrays over one string
// table. Every Node-API call of the index lives here; the work itself is the core's
// (src/workspace/).
//
//   build(folder, threads, onProgress(phase, done, total) | undefined, onDone(error, parts)
//         [, failInWorker [, previous]]) -> id   (failInWorker: the tests' way to make a worker throw;
//         previous: { strings, stringOffsets, files, entries, reusableFiles, stamps, paths } of the index
//         the build replaces, whose unchanged files it takes over: see workspace/scan_reuse.h)
//   rescan(folder, reusePaths, onDone(error, parts)) -> id   one element directory (rescan_element_directory)
//   rescanSync(folder, reusePaths) -> parts                   the same on the calling thread (small changes)
//   cancel(id)            stop build `id`; its onDone then receives the error "cancelled"
//   scanText(text)        the parts of one element text's entries, on the calling thread
//   stampsSync(paths)     BigUint64Array, five per path: found (0 or 1), device, inode, size,
//                         modification time in ns, as lstat gives them (for short batches)
//   layoutVersion         the version of the table layout
#include <node_api.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "workspace/index_build.h"

namespace quorin_project_detector::workspace::binding {
namespace {

// Throws a JavaScript Error with `code` unless an exception is already pending.
void throw_js(napi_env env, const char* code, const char* message) {
  // `pending` stays false if the query itself fails, so the Error is still thrown. An exception
  // that is already pending wins, because it is the more specific cause and Node-API refuses a
  // second throw.
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) napi_throw_error(env, code, message);
}

// Evaluates `call` once and returns from the enclosing function on failure, so it fits only
// functions that return a napi_value. The do/while makes it one statement, usable in an unbraced
// if.
#define QPD_CHECK(env, call, message)                        \
  do {                                                       \
    if ((call) != napi_ok) {                                 \
      throw_js(env, "ERR_WORKSPACE_NATIVE", message);        \
      return nullptr;                                        \
    }                                                        \
  } while (0)

// What a build thread hands to the JavaScript thread.
struct Message {
  // `kind` decides which other fields count: Progress uses phase, done and total, Done uses tables
  // or error. call_js treats a Done message as a success exactly when `tables` holds a value.
  enum class Kind { Progress, Done } kind = Kind::Progress;
  uint32_t phase = 0;
  uint64_t done = 0, total = 0;
  std::optional<IndexTables> tables;  // Done: the result, empty when stopped or failed
  std::string error;                  // Done: why it failed; "cancelled" when stopped
};

// One build or rescan, owned by Instance::jobs from just before its thread starts until finish_job
// or cleanup takes it out. The thread must be joined before the Job is destroyed, since destroying
// a joinable std::thread ends the process.
struct Job {
  // Key in Instance::jobs, the value JavaScript passes to cancel, and the context of the
  // thread-safe function.
  uint32_t id = 0;
  // The part both threads use: cancel and cleanup set `stop` from the JavaScript thread, while the
  // build reports phase, done and total for the progress messages.
  BuildControl control;
  std::thread thread;
  // Created with a thread count of one, which belongs to the build thread; run_job gives it back
  // after its last message.
  napi_threadsafe_function tsfn = nullptr;
  // Null when the caller passed no progress function; run_job then installs no tick either.
  napi_ref on_progress = nullptr;
  napi_ref on_done = nullptr;
  std::vector<napi_ref> kept;  // the arrays a build reads from its thread, alive until it ends
};

// Per environment (main thread or worker): the builds under way.
struct Instance {
  // Guards `jobs` and `next_id`. It is not held while a thread is joined or while JavaScript runs;
  // run_job works through its Job pointer and does not take it.
  std::mutex mutex;
  std::unordered_map<uint32_t, std::unique_ptr<Job>> jobs;
  // Starts at 1, so 0 names no build unless the counter wraps.
  uint32_t next_id = 1;
};

// Callers use the result without a null check. That holds because init stores the Instance before
// it defines the functions that lead here.
Instance* instance_of(napi_env env) {
  void* data = nullptr;
  napi_get_instance_data(env, &data);
  return static_cast<Instance*>(data);
}

// --- results as typed arrays ------------------------------------------------------------------

template <class Owner>
void delete_owner(napi_env, void*, void* hint) {
  // Runs when the runtime gives up the array buffer. `hint` is the heap container whose storage
  // the buffer uses, so deleting it frees the bytes at that point and not earlier.
  delete static_cast<Owner*>(hint);
}

// A typed array over `owner`'s bytes without copying them where the runtime allows external
// buffers (some embedders do not: then the bytes are copied into a buffer of its own).
template <class Owner>
napi_value typed_array(napi_env env, Owner&& owner, napi_typedarray_type type, std::size_t element_size) {
  // Sizes go through bytes because the container's element and the array's element are given
  // separately. Stamps for 2 paths are 10 uint64_t values: 80 bytes, and 80 / 8 gives a length of
  // 10.
  const std::size_t bytes = owner.size() * (sizeof(typename std::decay_t<Owner>::value_type));
  const std::size_t length = bytes / element_size;
  napi_value buffer = nullptr;
  // An empty container has no storage worth sharing and its data() may be null, so it takes the
  // other branch and gets a zero-length buffer with no finalizer.
  if (bytes > 0) {
    // The container moves to the heap so that its storage can outlive this call. The data pointer
    // must be taken from `held` after the move, as `owner` no longer has the bytes.
    auto* held = new (std::nothrow) std::decay_t<Owner>(std::move(owner));
    if (held == nullptr) return nullptr;
    // On success the buffer owns `held` through delete_owner, and this function must not free it.
    // On refusal ownership stays here, and the fallback deletes it after copying.
    napi_status status = napi_create_external_arraybuffer(env, held->data(), bytes, delete_owner<std::decay_t<Owner>>, held, &buffer);
    if (status != napi_ok) {
      // Clear a possible pending exception of the refused call before copying.
      napi_value ignored;
      bool pending = false;
      napi_is_exception_pending(env, &pending);
      if (pending) napi_get_and_clear_last_exception(env, &ignored);
      void* data = nullptr;
      status = napi_create_arraybuffer(env, bytes, &data, &buffer);
      if (status == napi_ok) std::memcpy(data, held->data(), bytes);
      // Freed whether or not the fallback buffer could be made; the bytes now live in the new
      // buffer or are given up.
      delete held;
      if (status != napi_ok) return nullptr;
    }
  } else if (napi_create_arraybuffer(env, 0, nullptr, &buffer) != napi_ok) {
    return nullptr;
  }
  napi_value array = nullptr;
  // `length` counts elements, not bytes. Offset 0 also meets the alignment that 8-byte element
  // types require.
  if (napi_create_typedarray(env, type, length, buffer, 0, &array) != napi_ok) return nullptr;
  return array;
}

// Consumes `t`: each table is moved into the buffer of its array. Returns nullptr with an
// exception pending when something fails, so callers can either return at once or fetch that
// exception.
napi_value parts_to_js(napi_env env, IndexTables&& t) {
  napi_value parts;
  QPD_CHECK(env, napi_create_object(env, &parts), "cannot create the index object");
  // A null value means typed_array failed. Counting it as a failed set lets one flag, `ok`, cover
  // both steps.
  auto set = [&](const char* name, napi_value value) {
    return value != nullptr && napi_set_named_property(env, parts, name, value) == napi_ok;
  };
  napi_value version;
  QPD_CHECK(env, napi_create_uint32(env, layout::kVersion, &version), "cannot create a number");
  bool ok = set("version", version);
  // From here each step runs only while `ok` holds. After the first failure no more tables are
  // moved out, and those left are freed with `t`.
  ok = ok && set("strings", typed_array(env, std::move(t.strings.bytes()), napi_uint8_array, 1));
  ok = ok && set("stringOffsets", typed_array(env, std::move(t.strings.offsets()), napi_uint32_array, 4));
  // Pointers, so that the loop below can move the tables themselves out of `t` and not copies of
  // them.
  const std::pair<const char*, Column*> tables[] = {
      {"projects", &t.projects}, {"modules", &t.modules}, {"products", &t.products}, {"resources", &t.resources},
      {"roots", &t.roots}, {"directories", &t.directories}, {"qualifiers", &t.qualifiers}, {"files", &t.files},
      {"entries", &t.entries}, {"textFiles", &t.text_files}, {"types", &t.types}, {"order", &t.order},
      {"nameRuns", &t.name_runs}, {"entryRuns", &t.entry_runs},
  };
  for (const auto& [name, table] : tables) ok = ok && set(name, typed_array(env, std::move(*table), napi_uint32_array, 4));
  ok = ok && set("folders", typed_array(env, std::move(t.folders), napi_uint32_array, 4));
  ok = ok && set("profiles", typed_array(env, std::move(t.profiles), napi_uint32_array, 4));
  // Stamps and timings become properties only when there are some, so a reader must expect them to
  // be absent. The other tables are set even when empty, as arrays of length 0.
  if (!t.file_stamps.empty()) ok = ok && set("fileStamps", typed_array(env, std::move(t.file_stamps), napi_biguint64_array, 8));
  if (!t.timings.empty()) ok = ok && set("timings", typed_array(env, std::move(t.timings), napi_float64_array, 8));
  if (!ok) {
    throw_js(env, "ERR_WORKSPACE_NATIVE", "cannot hand the index over to JavaScript");
    return nullptr;
  }
  return parts;
}

// --- the JavaScript side of a build ---------------------------------------------------------

napi_value make_error(napi_env env, const std::string& text) {
  napi_value message, error, code;
  // Must match the text run_job stores for a stopped build. A build that throws an exception
  // saying "cancelled" is not mistaken for one, because run_job puts "the index build failed: "
  // before the exception's text.
  const bool cancelled = text == "cancelled";
  napi_create_string_utf8(env, text.c_str(), text.size(), &message);
  napi_create_string_utf8(env, cancelled ? "ABORT_ERR" : "ERR_WORKSPACE_BUILD", NAPI_AUTO_LENGTH, &code);
  napi_create_error(env, code, message, &error);
  return error;
}

// Must run on the environment's thread, since it deletes references. An unknown id is ignored.
void finish_job(napi_env env, uint32_t id) {
  Instance* inst = instance_of(env);
  std::unique_ptr<Job> job;
  {
    std::lock_guard<std::mutex> lock(inst->mutex);
    auto it = inst->jobs.find(id);
    if (it == inst->jobs.end()) return;
    // Taking the job out of the map under the lock and joining after it is released keeps the wait
    // outside the lock. The local `job` then destroys the Job on return.
    job = std::move(it->second);
    inst->jobs.erase(it);
  }
  // The thread posted its last message and only returns now.
  if (job->thread.joinable()) job->thread.join();
  // References go only after the join: the arrays in `kept` back the memory that the thread reads
  // through plain spans, and could be collected once released.
  if (job->on_progress) napi_delete_reference(env, job->on_progress);
  if (job->on_done) napi_delete_reference(env, job->on_done);
  for (napi_ref ref : job->kept) napi_delete_reference(env, ref);
}

// Runs on the JavaScript thread once for each posted message. The job is looked up by id and not
// by pointer, so a message that arrives after its job was removed finds nothing and is dropped.
void call_js(napi_env env, napi_value, void* context, void* data) {
  // Takes ownership before any early return, so the message is freed on each path, also when `env`
  // is null.
  std::unique_ptr<Message> message(static_cast<Message*>(data));
  const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
  if (env == nullptr) return;  // the environment is going away
  Instance* inst = instance_of(env);
  Job* job = nullptr;
  {
    std::lock_guard<std::mutex> lock(inst->mutex);
    auto it = inst->jobs.find(id);
    if (it != inst->jobs.end()) job = it->second.get();
  }
  if (job == nullptr) return;
  napi_value undefined;
  napi_get_undefined(env, &undefined);
  if (message->kind == Message::Kind::Progress) {
    napi_value fn;
    if (job->on_progress == nullptr || napi_get_reference_value(env, job->on_progress, &fn) != napi_ok) return;
    napi_value args[3];
    napi_create_uint32(env, message->phase, &args[0]);
    // JavaScript numbers are doubles, so these counts are exact up to 2^53.
    napi_create_double(env, static_cast<double>(message->done), &args[1]);
    napi_create_double(env, static_cast<double>(message->total), &args[2]);
    napi_value ignored;
    napi_call_function(env, undefined, fn, 3, args, &ignored);
    return;
  }
  napi_value on_done;
  // Read before finish_job deletes the reference; the local handle then keeps the function alive
  // until this call ends.
  const bool have_callback = napi_get_reference_value(env, job->on_done, &on_done) == napi_ok;
  // The job is removed and its thread joined before JavaScript hears of the result. A cancel(id)
  // made inside onDone therefore finds no job and does nothing.
  finish_job(env, id);
  if (!have_callback) return;
  napi_value args[2];
  if (message->tables) {
    napi_get_null(env, &args[0]);
    args[1] = parts_to_js(env, std::move(*message->tables));
    message->tables.reset();
    // A failed hand-over still has to reach onDone. The pending exception is cleared and passed as
    // the error argument, because no JavaScript function can be called while it is pending.
    if (args[1] == nullptr) {
      napi_value pending;
      if (napi_get_and_clear_last_exception(env, &pending) == napi_ok) args[0] = pending;
      napi_get_undefined(env, &args[1]);
    }
  } else {
    args[0] = make_error(env, message->error);
    napi_get_undefined(env, &args[1]);
  }
  napi_value ignored;
  napi_call_function(env, undefined, on_done, 2, args, &ignored);
}

// Posts a message; false when the environment no longer takes any (then nothing more is posted).
bool post(napi_threadsafe_function tsfn, std::unique_ptr<Message> message) {
  // The queue is created without a size limit, so the blocking mode does not wait for room. A
  // thread being joined by the JavaScript thread therefore cannot hang here on a full queue.
  if (napi_call_threadsafe_function(tsfn, message.get(), napi_tsfn_blocking) != napi_ok) return false;
  // Ownership has passed to call_js, which may already have deleted the message. release() only
  // forgets the pointer and does not touch the object. When the post fails, the unique_ptr frees
  // it.
  message.release();
  return true;
}

using Work = std::function<std::optional<IndexTables>(const BuildOptions&, BuildControl&)>;

// Body of the build thread. It turns the work's result or exception into one Done message, as an
// exception leaving a thread function would end the process.
void run_job(Job* job, Work work, unsigned threads, bool report_progress, bool fail_in_worker) {
  using clock = std::chrono::steady_clock;
  // Made before the work starts, so that a build that ran out of memory already has the message
  // that reports it.
  auto message = std::make_unique<Message>();
  message->kind = Message::Kind::Done;
  // One second in the past, so the first tick passes the 100 ms limit at once.
  auto last = clock::now() - std::chrono::seconds(1);
  // Turns false when a post is refused. The function is closing then and this thread may not use
  // it again, not even to release it.
  bool open = true;
  // The job may be gone as soon as the last message is posted: keep what is needed after it.
  const napi_threadsafe_function tsfn = job->tsfn;
  BuildOptions options;
  options.threads = threads;
  options.fail_in_worker = fail_in_worker;
  if (report_progress) {
    // Captures this frame by reference, so it may be called only while `work` runs. It changes
    // `last` and `open` without a lock, so calls must not overlap.
    options.tick = [&] {
      const auto now = clock::now();
      // At most one progress message per 100 ms: ticks at 0, 40 and 120 ms post at 0 and 120. A
      // skipped tick is not made up for later, so the last counts may never be reported.
      if (!open || now - last < std::chrono::milliseconds(100)) return;
      last = now;
      auto progress = std::make_unique<Message>();
      progress->phase = job->control.phase.load();
      progress->done = job->control.done.load();
      progress->total = job->control.total.load();
      open = post(tsfn, std::move(progress));
    };
  }
  try {
    message->tables = work(options, job->control);
    // An empty result without an exception means the work saw `stop`; make_error turns this exact
    // text into the code ABORT_ERR.
    if (!message->tables) message->error = "cancelled";
  } catch (const std::bad_alloc&) {
    message->tables.reset();
    message->error = "the index build ran out of memory (std::bad_alloc)";
  } catch (const std::exception& e) {
    message->tables.reset();
    message->error = std::string("the index build failed: ") + e.what();
  } catch (...) {
    message->tables.reset();
    message->error = "the index build failed with an unknown error";
  }
  if (open) open = post(tsfn, std::move(message));
  // Gives back the single thread count. The channel can then close, and it no longer keeps the
  // event loop alive.
  if (open) napi_release_threadsafe_function(tsfn, napi_tsfn_release);
}

bool text_arg(napi_env env, napi_value value, std::string& out) {
  // The first call only measures, and also fails for a value that is not a string, so it serves as
  // the type check.
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
  // One byte more than the text, because Node-API writes a terminating NUL. For "abc" the buffer
  // is 4 bytes and is cut back to 3 afterwards.
  out.resize(length + 1);
  if (napi_get_value_string_utf8(env, value, out.data(), out.size(), &length) != napi_ok) return false;
  out.resize(length);
  return true;
}

// The items of an array as texts; false when one is not a string.
bool text_items(napi_env env, napi_value array, std::vector<std::string>& out) {
  uint32_t length = 0;
  if (napi_get_array_length(env, array, &length) != napi_ok) return false;
  out.reserve(length);
  for (uint32_t i = 0; i < length; ++i) {
    napi_value item;
    std::string text;
    // A hole in the array reads as undefined, which is not a string, so it is refused too. `out`
    // then holds the items before it.
    if (napi_get_element(env, array, i, &item) != napi_ok || !text_arg(env, item, text)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

// Registers a job whose callbacks are `on_done` (and `on_progress` unless undefined) and starts
// its thread; the job's id, or nullptr after throwing.
napi_value start_job(napi_env env, napi_value on_progress, napi_value on_done, Work work, unsigned threads,
                     bool fail_in_worker, const std::vector<napi_value>& keep = {}) {
  napi_valuetype progress_type = napi_undefined;
  // Anything but a function, not just undefined, means no progress reports.
  napi_typeof(env, on_progress, &progress_type);
  Instance* inst = instance_of(env);
  auto job = std::make_unique<Job>();
  {
    std::lock_guard<std::mutex> lock(inst->mutex);
    job->id = inst->next_id++;
  }
  // A count of 1 makes the reference strong, so the callback survives although JavaScript may hold
  // no other reference to it.
  QPD_CHECK(env, napi_create_reference(env, on_done, 1, &job->on_done), "cannot keep the callback");
  for (napi_value value : keep) {
    napi_ref ref = nullptr;
    if (napi_create_reference(env, value, 1, &ref) != napi_ok) {
      // Undoes what has been taken so far: the earlier array references and on_done. on_progress
      // has not been referenced yet.
      for (napi_ref r : job->kept) napi_delete_reference(env, r);
      napi_delete_reference(env, job->on_done);
      throw_js(env, "ERR_WORKSPACE_NATIVE", "cannot keep the previous index");
      return nullptr;
    }
    job->kept.push_back(ref);
  }
  if (progress_type == napi_function) {
    QPD_CHECK(env, napi_create_reference(env, on_progress, 1, &job->on_progress), "cannot keep the callback");
  }
  napi_value name;
  napi_create_string_utf8(env, "quorin workspace index", NAPI_AUTO_LENGTH, &name);
  // The 0 is an unlimited queue and the 1 is the build thread's count. The id travels as the
  // context pointer, which call_js turns back into a number.
  if (napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, nullptr,
                                      reinterpret_cast<void*>(static_cast<uintptr_t>(job->id)), call_js,
                                      &job->tsfn) != napi_ok) {
    napi_delete_reference(env, job->on_done);
    for (napi_ref r : job->kept) napi_delete_reference(env, r);
    if (job->on_progress) napi_delete_reference(env, job->on_progress);
    throw_js(env, "ERR_WORKSPACE_NATIVE", "cannot create the channel of the index build");
    return nullptr;
  }
  // The map holds the Job through a unique_ptr, so this address stays valid when the map grows.
  Job* raw = job.get();
  const uint32_t id = job->id;
  {
    std::lock_guard<std::mutex> lock(inst->mutex);
    // Registered before the thread starts, so that a failed start can be undone by finish_job like
    // any other end.
    inst->jobs.emplace(id, std::move(job));
  }
  try {
    // The thread may post its Done message before this assignment completes. That is harmless,
    // because call_js runs on this same JavaScript thread and cannot start until start_job has
    // returned. A thread count of 0 is raised to 1.
    raw->thread = std::thread(run_job, raw, std::move(work), threads == 0 ? 1u : threads,
                              progress_type == napi_function, fail_in_worker);
  } catch (...) {
    // No thread exists to release the channel, so it is aborted here. finish_job then finds
    // nothing to join and drops the references.
    napi_release_threadsafe_function(raw->tsfn, napi_tsfn_abort);
    finish_job(env, id);
    throw_js(env, "ERR_WORKSPACE_NATIVE", "cannot start the index build thread");
    return nullptr;
  }
  napi_value result;
  QPD_CHECK(env, napi_create_uint32(env, id, &result), "cannot create a number");
  return result;
}

// A typed array's elements, of the type asked for; false for anything else.
template <class T>
bool typed_view(napi_env env, napi_value value, napi_typedarray_type type, std::span<const T>& out) {
  // The view borrows the array's memory, so the array must be kept alive while `out` is in use.
  // The type must match exactly: an Int32Array is refused where a Uint32Array is asked for, though
  // both have 4-byte elements.
  bool is_typed = false;
  if (napi_is_typedarray(env, value, &is_typed) != napi_ok || !is_typed) return false;
  napi_typedarray_type actual;
  std::size_t length = 0;
  void* data = nullptr;
  if (napi_get_typedarray_info(env, value, &actual, &length, &data, nullptr, nullptr) != napi_ok || actual != type) return false;
  out = std::span<const T>(static_cast<const T*>(data), length);
  return true;
}

// The previous index of build(): its arrays as views, and the arrays themselves to keep alive.
bool previous_arg(napi_env env, napi_value value, PreviousScansInput& input, std::vector<napi_value>& keep) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok || type != napi_object) return false;
  auto field = [&](const char* name, napi_value& out) {
    // Each value is added to `keep` before its type is checked. A missing property reads as
    // undefined and fails in typed_view; the caller then throws and discards `keep`.
    return napi_get_named_property(env, value, name, &out) == napi_ok && (keep.push_back(out), true);
  };
  napi_value strings, offsets, files, entries, reusable, stamps, paths;
  return field("strings", strings) && typed_view(env, strings, napi_uint8_array, input.string_bytes) &&
         field("stringOffsets", offsets) && typed_view(env, offsets, napi_uint32_array, input.string_offsets) &&
         field("files", files) && typed_view(env, files, napi_uint32_array, input.files) &&
         field("entries", entries) && typed_view(env, entries, napi_uint32_array, input.entries) &&
         field("reusableFiles", reusable) && typed_view(env, reusable, napi_uint32_array, input.reusable_files) &&
         field("stamps", stamps) && typed_view(env, stamps, napi_biguint64_array, input.stamps) &&
         field("paths", paths) && typed_view(env, paths, napi_uint32_array, input.paths);
}

napi_value build(napi_env env, napi_callback_info info) {
  std::size_t argc = 6;
  napi_value argv[6];
  QPD_CHECK(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr), "cannot read the arguments");
  bool fail_in_worker = false;
  // The status is ignored on purpose of the signature: a value that is not a boolean leaves the
  // flag false.
  if (argc >= 5) napi_get_value_bool(env, argv[4], &fail_in_worker);
  std::string folder;
  uint32_t threads = 1;
  napi_valuetype done_type = napi_undefined;
  if (argc < 4 || !text_arg(env, argv[0], folder) || napi_get_value_uint32(env, argv[1], &threads) != napi_ok ||
      napi_typeof(env, argv[3], &done_type) != napi_ok || done_type != napi_function) {
    throw_js(env, "ERR_INVALID_ARG_TYPE", "build(folder, threads, onProgress, onDone)");
    return nullptr;
  }
  std::optional<PreviousScansInput> previous;
  std::vector<napi_value> keep;
  napi_valuetype previous_type = napi_undefined;
  // Undefined counts as not given. Null does not: it reaches previous_arg, which accepts only
  // objects, and so throws.
  if (argc >= 6 && napi_typeof(env, argv[5], &previous_type) == napi_ok && previous_type != napi_undefined) {
    previous.emplace();
    if (!previous_arg(env, argv[5], *previous, keep)) {
      throw_js(env, "ERR_INVALID_ARG_TYPE",
               "build(..., previous): { strings: Uint8Array, stringOffsets, files, entries, reusableFiles, paths: Uint32Array, stamps: BigUint64Array }");
      return nullptr;
    }
  }
  // The lambda copies the views, not the array contents. `keep` makes the job hold references to
  // the arrays until the thread has been joined.
  Work work = [folder = std::move(folder), previous](const BuildOptions& options, BuildControl& control) {
    if (!previous) return build_index(folder, options, control);
    // `scans` lives on the build thread's stack and `with_previous` points to it, so it has to
    // stay in scope until build_index returns.
    const PreviousScans scans(*previous);  // checked here, off the JavaScript thread
    BuildOptions with_previous = options;
    with_previous.previous = &scans;
    return build_index(folder, with_previous, control);
  };
  return start_job(env, argv[2], argv[3], std::move(work), threads, fail_in_worker, keep);
}

napi_value rescan(napi_env env, napi_callback_info info) {
  std::size_t argc = 3;
  napi_value argv[3];
  QPD_CHECK(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr), "cannot read the arguments");
  std::string folder;
  std::vector<std::string> reuse;
  bool is_array = false;
  napi_valuetype done_type = napi_undefined;
  if (argc < 3 || !text_arg(env, argv[0], folder) || napi_is_array(env, argv[1], &is_array) != napi_ok || !is_array ||
      napi_typeof(env, argv[2], &done_type) != napi_ok || done_type != napi_function) {
    throw_js(env, "ERR_INVALID_ARG_TYPE", "rescan(folder, reusePaths, onDone)");
    return nullptr;
  }
  if (!text_items(env, argv[1], reuse)) {
    throw_js(env, "ERR_INVALID_ARG_TYPE", "rescan(folder, reusePaths, onDone): reusePaths holds strings");
    return nullptr;
  }
  Work work = [folder = std::move(folder), reuse = std::move(reuse)](const BuildOptions&, BuildControl& control)
      -> std::optional<IndexTables> {
    // The only look at `stop`: a cancel that arrives after this does not interrupt the rescan,
    // whose onDone then receives the parts.
    if (control.stop.load()) return std::nullopt;
    return rescan_element_directory(folder, reuse);
  };
  napi_value undefined;
  napi_get_undefined(env, &undefined);
  return start_job(env, undefined, argv[2], std::move(work), 1, false);
}

napi_value cancel(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1];
  uint32_t id = 0;
  QPD_CHECK(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr), "cannot read the arguments");
  if (argc < 1 || napi_get_value_uint32(env, argv[0], &id) != napi_ok) {
    throw_js(env, "ERR_INVALID_ARG_TYPE", "cancel(id)");
    return nullptr;
  }
  Instance* inst = instance_of(env);
  std::lock_guard<std::mutex> lock(inst->mutex);
  auto it = inst->jobs.find(id);
  // Only sets the flag and does not wait; the job stays registered until its Done message is
  // handled. The lock is held so that the job stays in place meanwhile, and an id that has already
  // ended is ignored.
  if (it != inst->jobs.end()) it->second->control.stop.store(true);
  return nullptr;
}

// Runs a scan on the calling thread and hands its tables to JavaScript; a C++ failure becomes a
// thrown Error instead of crossing the Node-API boundary.
template <typename Scan>
napi_value scan_on_this_thread(napi_env env, Scan&& scan) {
  try {
    // parts_to_js reports its own failures as a pending exception and returns nullptr, which
    // passes through unchanged. The handlers below are for C++ exceptions from the scan.
    return parts_to_js(env, scan());
  } catch (const std::bad_alloc&) {
    throw_js(env, "ERR_WORKSPACE_BUILD", "the scan ran out of memory (std::bad_alloc)");
  } catch (const std::exception& e) {
    throw_js(env, "ERR_WORKSPACE_BUILD", e.what());
  }
  return nullptr;
}

napi_value rescan_sync(napi_env env, napi_callback_info info) {
  std::size_t argc = 2;
  napi_value argv[2];
  QPD_CHECK(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr), "cannot read the arguments");
  std::string folder;
  std::vector<std::string> reuse;
  bool is_array = false;
  if (argc < 2 || !text_arg(env, argv[0], folder) || napi_is_array(env, argv[1], &is_array) != napi_ok || !is_array) {
    throw_js(env, "ERR_INVALID_ARG_TYPE", "rescanSync(folder, reusePaths)");
    return nullptr;
  }
  if (!text_items(env, argv[1], reuse)) {
    throw_js(env, "ERR_INVALID_ARG_TYPE", "rescanSync(folder, reusePaths): reusePaths holds strings");
    return nullptr;
  }
  // Capturing by reference is enough, since the scan finishes before this call returns.
  return scan_on_this_thread(env, [&] { return rescan_element_directory(folder, reuse); });
}

napi_value scan_text(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1];
  QPD_CHECK(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr), "cannot read the arguments");
  std::string text;
  if (argc < 1 || !text_arg(env, argv[0], text)) {
    throw_js(env, "ERR_INVALID_ARG_TYPE", "scanText(text)");
    return nullptr;
  }
  return scan_on_this_thread(env, [&] { return scan_text_entries(text); });
}

napi_value stamps_sync(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1];
  QPD_CHECK(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr), "cannot read the arguments");
  bool is_array = false;
  uint32_t length = 0;
  if (argc < 1 || napi_is_array(env, argv[0], &is_array) != napi_ok || !is_array ||
      napi_get_array_length(env, argv[0], &length) != napi_ok) {
    throw_js(env, "ERR_INVALID_ARG_TYPE", "stampsSync(paths)");
    return nullptr;
  }
  std::vector<uint64_t> out;
  // Declared outside the loop so that its storage is reused from one path to the next.
  std::string path;
  try {
    // Widened before multiplying, as the product may not fit 32 bits: a billion paths need
    // 5,000,000,000 values.
    out.reserve(std::size_t{length} * 5);
    for (uint32_t i = 0; i < length; ++i) {
      napi_value item;
      if (napi_get_element(env, argv[0], i, &item) != napi_ok || !text_arg(env, item, path)) {
        throw_js(env, "ERR_INVALID_ARG_TYPE", "stampsSync(paths): paths holds strings");
        return nullptr;
      }
      const std::optional<utils::fs::FileStamp> stamp = utils::fs::file_stamp(path);
      if (stamp) out.insert(out.end(), {1, stamp->device, stamp->inode, stamp->size, stamp->mtime_ns});
      else out.insert(out.end(), {0, 0, 0, 0, 0});
    }
  } catch (const std::bad_alloc&) {
    throw_js(env, "ERR_WORKSPACE_BUILD", "out of memory (std::bad_alloc)");
    return nullptr;
  }
  napi_value result = typed_array(env, std::move(out), napi_biguint64_array, 8);
  if (result == nullptr) throw_js(env, "ERR_WORKSPACE_NATIVE", "cannot create the stamps");
  return result;
}

// At the end of the environment (a worker stopped, the process leaving): stop every build and
// wait for its thread, so that no thread outlives the module.
void cleanup(void* data) {
  auto* inst = static_cast<Instance*>(data);
  std::unordered_map<uint32_t, std::unique_ptr<Job>> jobs;
  {
    std::lock_guard<std::mutex> lock(inst->mutex);
    // All builds are told to stop before the first join, so they wind down side by side and not
    // one after another.
    for (auto& [id, job] : inst->jobs) job->control.stop.store(true);
    // Emptying the shared map means that a later call_js or finish_job finds no job, and it lets
    // the joins run without the lock.
    jobs.swap(inst->jobs);
  }
  for (auto& [id, job] : jobs) {
    if (job->thread.joinable()) job->thread.join();
  }
}

// Relies on cleanup having joined the threads and emptied `jobs`, since a Job must not be
// destroyed with its thread still joinable.
void free_instance(napi_env, void* data, void*) { delete static_cast<Instance*>(data); }

napi_value init(napi_env env, napi_value exports) {
  auto* inst = new (std::nothrow) Instance();
  if (inst == nullptr) {
    throw_js(env, "ERR_WORKSPACE_NATIVE", "out of memory");
    return nullptr;
  }
  // From here the environment owns the Instance and frees it through free_instance; only when this
  // call fails is it deleted by hand.
  if (napi_set_instance_data(env, inst, free_instance, nullptr) != napi_ok) {
    delete inst;
    throw_js(env, "ERR_WORKSPACE_NATIVE", "cannot set up the index module");
    return nullptr;
  }
  napi_add_env_cleanup_hook(env, cleanup, inst);
  const napi_property_descriptor properties[] = {
      {"build", nullptr, build, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"rescan", nullptr, rescan, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"rescanSync", nullptr, rescan_sync, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"cancel", nullptr, cancel, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"scanText", nullptr, scan_text, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"stampsSync", nullptr, stamps_sync, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
  };
  QPD_CHECK(env, napi_define_properties(env, exports, sizeof(properties) / sizeof(properties[0]), properties), "cannot define the index functions");
  napi_value version;
  QPD_CHECK(env, napi_create_uint32(env, layout::kVersion, &version), "cannot create a number");
  // The same constant that parts_to_js stores as `version`, so JavaScript can compare a table's
  // layout with the module's.
  QPD_CHECK(env, napi_set_named_property(env, exports, "layoutVersion", version), "cannot define layoutVersion");
  return exports;
}

}  // namespace
}  // namespace quorin_project_detector::workspace::binding

NAPI_MODULE_INIT() { return quorin_project_detector::workspace::binding::init(env, exports); }
