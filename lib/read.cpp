// Reading both packed formats through the library: the reader's verdicts as statuses, its
// figures as a zib_fault, its words for them, and the RIFF WAVE header of an unpacked sound.
#include "api_support.h"
#include "packed_reader.h"

namespace zib::api {

namespace {

// The switch has no default, so that a compiler can warn when a new Problem has no status here.
int status_of(Problem problem) {
    switch (problem) {
    case Problem::none:
        return ZIB_OK;
    case Problem::not_packed:
        return ZIB_NOT_PACKED;
    case Problem::packed_size_mismatch:
        return ZIB_PACKED_SIZE_MISMATCH;
    case Problem::negative_size:
        return ZIB_NEGATIVE_SIZE;
    case Problem::stream_short:
        return ZIB_STREAM_SHORT;
    case Problem::pair_past_end:
        return ZIB_PAIR_PAST_END;
    case Problem::pair_before_input:
        return ZIB_PAIR_BEFORE_INPUT;
    case Problem::flag_bits_set:
        return ZIB_FLAG_BITS_SET;
    case Problem::trailing_bytes:
        return ZIB_TRAILING_BYTES;
    case Problem::body_short:
        return ZIB_BODY_SHORT;
    case Problem::body_long:
        return ZIB_BODY_LONG;
    case Problem::last_half_not_zero:
        return ZIB_LAST_HALF_NOT_ZERO;
    case Problem::read_failed:
        return ZIB_READ_FAILED;
    case Problem::write_failed:
        return ZIB_WRITE_FAILED;
    }
    // Reached only by a value outside the cases above, which must not pass for ZIB_OK.
    return ZIB_NOT_PACKED;
}

// Inverts status_of by trying each Problem in turn, so the two cannot drift apart. It needs the
// enumerators to run from 0 without gaps and write_failed to stay the last.
Problem problem_of(int status) {
    for (int p = 0; p <= static_cast<int>(Problem::write_failed); ++p)
        if (status_of(static_cast<Problem>(p)) == status) return static_cast<Problem>(p);
    // Statuses that no Problem stands for, such as ZIB_NO_MEMORY or ZIB_OUTPUT_TOO_SMALL, end
    // here; none has no figures, so zib_fault_text falls back to zib_status_text.
    return Problem::none;
}

// The faults whose words carry the reader's figures ("the stream ends after 10 of 11 bytes").
bool has_figures(Problem problem) {
    switch (problem) {
    case Problem::none:
    case Problem::not_packed:
    case Problem::read_failed:
    case Problem::write_failed:
        return false;
    // A Problem added later counts as one with figures, so describe_problem must have words for
    // it.
    default:
        return true;
    }
}

// Returns the same status that it stores, so that a caller's fault and result agree. A clean
// outcome is stored as well, with its count in produced.
int report(const ReaderOutcome& outcome, zib_fault* fault) {
    int status = status_of(outcome.problem);
    if (fault) {
        fault->status = status;
        fault->produced = outcome.produced;
        fault->expected = outcome.expected;
        fault->detail = outcome.detail;
        fault->escapes = outcome.escapes;
    }
    return status;
}

// A status that is no fault of the packed bytes: a fault without figures.
int report_status(int status, zib_fault* fault) {
    // The values follow the field order of zib_fault: the status first, then the four figures.
    if (fault) *fault = zib_fault{status, 0, 0, 0, 0};
    return status;
}

void fill_info(const PackedHead& head, zib_info* info) {
    if (!info) return;
    *info = zib_info{};
    info->packed_size = static_cast<uint32_t>(head.length);
    if (head.kind == PackedKind::sound) {
        info->kind = ZIB_KIND_SOUND;
        // A negative count means no samples, as in unpacking: -5 is told as 0, not wrapped to
        // 4294967291.
        info->unpacked_size =
            head.sound.sample_count > 0 ? static_cast<uint32_t>(head.sound.sample_count) : 0;
        info->sample_rate = head.sound.sample_rate;
        info->body = head.sound.stored_raw == 1 ? ZIB_BODY_STORED : ZIB_BODY_CODED;
    } else {
        // The sample rate and body keep the zeros set above, since they have no meaning for a
        // file.
        info->kind = ZIB_KIND_FILE;
        info->unpacked_size = static_cast<uint32_t>(head.file.unpacked_size);
    }
}

// Reads the header, then the body into `out`; the working memory is the call's own.
int unpack_from(ByteSource& source, int64_t length, ByteSink& out, zib_info* info,
                zib_fault* fault) {
    if (fault) *fault = zib_fault{};
    if (length >= static_cast<int64_t>(SIZE_LIMIT)) return report({Problem::not_packed}, fault);
    auto state = new_state<UnpackState>();
    if (!state) return report_status(ZIB_NO_MEMORY, fault);
    PackedHead head;
    // The body calls below take no source: they go on from what this call leaves in the state, so
    // both steps need the same state, in this order.
    ReaderOutcome outcome = read_packed_head(*state, source, length, head);
    if (outcome.problem != Problem::none) return report(outcome, fault);
    // Filled before the body is read, so a streaming caller has the figures by its first write and
    // keeps them if the body proves faulty.
    fill_info(head, info);
    // The raw form gives the samples alone; a caller who wants a wave file puts the result of
    // zib_wave_header in front.
    outcome = head.kind == PackedKind::sound ? unpack_sound(*state, head, SoundOutput::raw, out)
                                             : unpack_file(*state, head, out);
    return report(outcome, fault);
}

} // namespace

} // namespace zib::api

// The calls of zib.h stay global, as C sees them.
using namespace zib;
using namespace zib::api;

int zib_inspect_head(const void* head, size_t head_size, uint64_t packed_size, zib_info* info,
                     zib_fault* fault) {
    if (fault) *fault = zib_fault{};
    // A head may be shorter than 44 bytes only when it is the whole packed file: 20 bytes of a
    // 20-byte file will do, 20 of 1000 are refused.
    bool head_short = head_size < SOUND_HEADER_SIZE && head_size < packed_size;
    if ((!head && head_size) || !info || head_size > packed_size || head_short)
        return report_status(ZIB_BAD_ARGUMENT, fault);
    // The formats cannot express such a size, so the bytes count as not packed rather than as too
    // large.
    if (packed_size >= SIZE_LIMIT) return report({Problem::not_packed}, fault);
    // The header alone: nothing is allocated and nothing behind the first 44 bytes is read.
    std::size_t available = head_size < SOUND_HEADER_SIZE ? head_size : SOUND_HEADER_SIZE;
    PackedHead decoded;
    ReaderOutcome outcome = decode_packed_head(static_cast<const uint8_t*>(head), available,
                                               static_cast<int64_t>(packed_size), decoded);
    if (outcome.problem != Problem::none) return report(outcome, fault);
    fill_info(decoded, info);
    // The header decodes without complaint here, so the sign is checked apart, and the negative
    // size goes into expected for the fault's words. The info is already filled; the status tells
    // whether its size counts.
    if (decoded.kind == PackedKind::file && decoded.file.unpacked_size < 0) {
        outcome.problem = Problem::negative_size;
        outcome.expected = decoded.file.unpacked_size;
    }
    // ZIB_OK speaks for the header alone; a fault in the body shows only on unpacking.
    return report(outcome, fault);
}

int zib_inspect(const void* packed, size_t packed_size, zib_info* info) {
    // Cut to the header's length or the whole input, the head can never be refused as short.
    std::size_t head_size = packed_size < SOUND_HEADER_SIZE ? packed_size : SOUND_HEADER_SIZE;
    return zib_inspect_head(packed, head_size, packed_size, info, nullptr);
}

int zib_unpack_detailed(const void* packed, size_t packed_size, void* output, size_t capacity,
                        size_t* output_size, zib_fault* fault) {
    if ((!packed && packed_size) || (!output && capacity) || !output_size)
        return report_status(ZIB_BAD_ARGUMENT, fault);
    MemorySource in{static_cast<const uint8_t*>(packed), packed_size, 0};
    ByteSource source = memory_source(in);
    MemorySink out{static_cast<uint8_t*>(output), capacity, 0};
    ByteSink sink = memory_sink(out);
    int status = unpack_from(source, static_cast<int64_t>(packed_size), sink, nullptr, fault);
    // A fault leaves output_size untouched, though output may already hold the bytes decoded
    // before it.
    if (status != ZIB_OK) return status;
    status = finish_buffer(out, output_size);
    // The packed bytes were sound, so unpack_from left ZIB_OK here; a buffer that is too small
    // must replace it, while the figures stay.
    if (fault) fault->status = status;
    return status;
}

int zib_unpack(const void* packed, size_t packed_size, void* output, size_t capacity,
               size_t* output_size) {
    return zib_unpack_detailed(packed, packed_size, output, capacity, output_size, nullptr);
}

int zib_unpack_stream(zib_read_fn read, void* read_context, size_t packed_size, zib_write_fn write,
                      void* write_context, zib_info* info, zib_fault* fault) {
    if (!read || !write) return report_status(ZIB_BAD_ARGUMENT, fault);
    // The source and sink point at these two locals, which is enough because unpack_from is done
    // with them before this call returns.
    CallbackSource in{read, read_context};
    CallbackSink out{write, write_context};
    ByteSource source = callback_source(in);
    ByteSink sink = callback_sink(out);
    return unpack_from(source, static_cast<int64_t>(packed_size), sink, info, fault);
}

// Returns the length of the whole text, not of the part that fitted: for 30 characters and a size
// of 10 it writes 9 and a terminator and returns 30.
size_t zib_fault_text(const zib_fault* fault, char* text, size_t size) {
    if (!fault) return copy_text("", text, size);
    ReaderOutcome outcome;
    outcome.problem = problem_of(fault->status);
    // The reader's words where they hold figures; those of zib_status_text otherwise, so that a
    // status has the same words from both calls.
    if (!has_figures(outcome.problem)) return copy_text(zib_status_text(fault->status), text, size);
    outcome.produced = fault->produced;
    outcome.expected = fault->expected;
    outcome.detail = fault->detail;
    outcome.escapes = fault->escapes;
    char whole[256] = "";
    describe_problem(outcome, whole, sizeof whole);
    return copy_text(whole, text, size);
}

int zib_wave_header(unsigned sample_rate, size_t sample_count, unsigned char header[44]) {
    // The rate must fit 16 bits: 65535 is accepted, 65536 refused.
    if (!header || sample_rate > UINT16_MAX) return ZIB_BAD_ARGUMENT;
    if (sample_count >= SIZE_LIMIT) return ZIB_TOO_LARGE;
    // make_wave_header takes an array of fixed size, so the pointer is viewed as one; the bytes go
    // straight into the caller's header without a copy.
    uint8_t(&bytes)[WAVE_HEADER_SIZE] = *reinterpret_cast<uint8_t(*)[WAVE_HEADER_SIZE]>(header);
    make_wave_header(bytes, static_cast<uint16_t>(sample_rate),
                     static_cast<uint32_t>(sample_count));
    return ZIB_OK;
}
