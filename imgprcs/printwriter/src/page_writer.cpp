/*
 * Writes one page of print data as a set of byte streams: with outputArrangement 1, an extra
 * stream at index 0 comes first, followed by one stream for each channel, each fed by a
 * ChannelOutput. Create builds the streams and outputs, and Begin writes the page-start records.
 * WriteLine and WriteLines add raster rows. EndPage writes the final rows, graphics ends, flushes,
 * the ink estimate and the trailer through HeaderWriter(), and EndJob writes the end record and
 * filler. A failure sets failed_, after which EndPage and EndJob return kOk without writing;
 * EndJob also requires that Begin ran. With compressMode 2, WriteLines can compress a batch of
 * lines in parallel through the RowDeflater and still commit the rows in line and channel order.
 */
#include "imgprcs/page_writer.h"

#include <algorithm>
#include <new>

namespace imgprcs::printdata {

// ---- Page trailer and job end ----

std::int32_t WriteTrailer(StreamWriter* header, std::span<StreamWriter* const> channelWriters,
                          const InkEstimate* estimate, bool secondSet) {
    // Writes, in order, the directory header, one entry per channel writer and the dot-count
    // record, stopping at the first error.
    if (header == nullptr || estimate == nullptr) {
        return kErrTrailerInvalid;
    }
    // The directory length is the entry size times the channel count. It fails as a field overflow
    // when that product does not fit the record length field.
    const auto directory = MakeDirectoryHeader(channelWriters.size());
    if (!directory) {
        return kErrFieldOverflow;
    }
    std::int32_t r = header->WritePlain(*directory, kErrTrailerWrite);
    if (r < 0) {
        return r;
    }
    for (StreamWriter* w : channelWriters) {
        if (w == nullptr) {
            return kErrHostSystemWrite;
        }
        // Each entry records the stream's graphics payload, its byte count, its last line-feed
        // line and its line-feed count, and MakeDirectoryEntry range-checks each of them.
        const auto entry = MakeDirectoryEntry(w->graphicsPayload(), w->channelBytes(),
                                              w->lastLineFeed(), w->lineFeeds());
        if (!entry) {
            return kErrFieldOverflow;
        }
        r = header->WritePlain(*entry, kErrDirectoryEntry);
        if (r < 0) {
            return r;
        }
    }
    // estimate->sums is flat, with 3 values per slot for 8 slots; for example, sums[7] becomes
    // counts[2][1].
    DotCounts counts{};
    for (std::size_t slot = 0; slot < 8; ++slot) {
        for (std::size_t v = 0; v < 3; ++v) {
            counts[slot][v] = estimate->sums[3 * slot + v];
        }
    }
    return header->WritePlain(MakeDotCount(counts, secondSet, ComputeInkAmounts(estimate->volumes)),
                              kErrTrailerWrite);
}

std::int32_t WritePreview(StreamWriter* header, std::span<const std::uint8_t> png,
                          std::size_t& recordBytes) {
    if (header == nullptr) {
        return kErrPreviewInvalid;
    }
    // On success, recordBytes receives the padded size of the whole record, header plus PNG. On
    // failure it is left as it was.
    const std::int32_t r =
        header->WriteDataRecord(kCodePreview, png, kErrPreviewWrite, kErrPreviewWrite);
    if (r >= 0) {
        recordBytes = Padded(kRecordHeaderSize + png.size());
    }
    return r;
}

std::span<const std::uint8_t> TrailingPreview(std::size_t channels,
                                              std::span<const std::uint8_t> png) {
    // The preview travels in the trailer only if the trailer length, with this record included,
    // still fits the end record's trailer-length field. Otherwise an empty span is returned, and
    // the record is written with no picture.
    const bool fits =
        Fits(end_record::kTrailerLength, TrailerLength(channels, kRecordHeaderSize + png.size()));
    return fits ? png : std::span<const std::uint8_t>{};
}

std::int32_t WriteJobEnd(StreamWriter* header, std::span<StreamWriter* const> writers,
                         std::size_t channelCount, std::size_t trailingPreviewBytes) {
    if (header == nullptr) {
        return kErrEndRecordInvalid;
    }
    // The end record states the trailer length. The zero filler that follows is sized from the
    // byte totals of the writers.
    const auto end =
        MakeEndRecord(header->jobId(), TrailerLength(channelCount, trailingPreviewBytes));
    if (!end) {
        return kErrFieldOverflow;
    }
    std::int32_t r = header->WritePlain(*end, kErrEndRecordWrite);
    if (r < 0) {
        return r;
    }
    std::uint64_t total = 0;
    for (StreamWriter* w : writers) {
        // Null entries add nothing to the total.
        if (w != nullptr) {
            total += w->totalBytes();
        }
    }
    return header->WriteZeros(FillerLength(total));
}

// ---- PageWriter ----

std::vector<StreamWriter*> PageWriter::ChannelWriters() const {
    // Follows the order of outputs_, which is channel order, so WriteTrailer's directory entries
    // line up with the channels.
    std::vector<StreamWriter*> w;
    for (const auto& o : outputs_) {
        w.push_back(o->writer());
    }
    return w;
}

std::int32_t PageWriter::Create(const Setup& setup, std::unique_ptr<PageWriter>& out) {
    // out is cleared first, so a failure never leaves an earlier writer in it.
    out.reset();
    try {
        std::unique_ptr<PageWriter> pw(new PageWriter());
        pw->setup_ = setup;
        const std::size_t channels = setup.channels.size();
        // Arrangement 1 adds stream 0 ahead of the channels, so channel c writes to writers_[c +
        // 1]. A page with no channels gets no streams at all.
        const bool headerFirst = setup.page.settings.outputArrangement == 1;
        const std::size_t writers = channels == 0 ? 0 : channels + (headerFirst ? 1 : 0);
        const CheckPatternFraming* framing = setup.checkPattern ? &*setup.checkPattern : nullptr;
        // A check-pattern framing lowers both limits to kMaxCheckPatternChannels.
        const std::size_t maxChannels =
            framing != nullptr ? kMaxCheckPatternChannels : static_cast<std::size_t>(kMaxChannels);
        const std::size_t maxStreams =
            framing != nullptr ? kMaxCheckPatternChannels : static_cast<std::size_t>(kMaxStreams);
        if (channels > maxChannels || writers > maxStreams) {
            return kErrTooManyStreams;
        }
        for (std::size_t i = 0; i < writers; ++i) {
            auto w = std::make_unique<StreamWriter>(
                setup.context, setup.callback, setup.page.job.dumpEnabled,
                setup.page.job.writerFlag2, static_cast<std::int32_t>(i));
            if (setup.dump) {
                w->setDumpPath(DumpFilePath());
            }
            if (framing != nullptr) {
                w->setJobNameField(framing->jobNameField);
                // With headerFirst, c wraps around for stream 0. The i test below guards before c
                // is used, so lead records go only to channel streams that have an entry.
                const std::size_t c = i - (headerFirst ? 1 : 0);
                if (i >= (headerFirst ? 1u : 0u) && c < framing->leadRecords.size()) {
                    w->setLeadRecords(framing->leadRecords[c]);
                }
            }
            pw->writers_.push_back(std::move(w));
        }
        // One deflater is shared by all channel outputs. It exists only for compressMode 2 with
        // channels, and when it is absent WriteLines writes line by line.
        if (setup.page.job.compressMode == 2 && channels > 0) {
            pw->deflater_ = RowDeflater::Create(setup.workers);
            if (!pw->deflater_) {
                return kErrRowBufferMemory;
            }
        }
        for (std::size_t c = 0; c < channels; ++c) {
            ChannelOutput::Params p;
            p.rowBytes = setup.rowBytes;
            p.planeCount = setup.planeCount;
            p.halftoneType = setup.page.settings.halftoneType;
            p.compression = setup.page.job.compressMode;
            p.threshold = setup.page.job.rleThreshold;
            p.slotMask = setup.page.settings.channelValue1;
            p.dropSizeMask = setup.page.settings.channelValue2;
            p.descriptor = setup.channels[c];
            // Channels past the end of the framing's list get false.
            p.secondWhiteLayerOnly = framing != nullptr &&
                                     c < framing->secondWhiteLayerOnly.size() &&
                                     framing->secondWhiteLayerOnly[c];
            p.deflater = pw->deflater_.get();
            std::unique_ptr<ChannelOutput> o;
            const std::int32_t r =
                ChannelOutput::Create(p, pw->writers_[c + (headerFirst ? 1 : 0)].get(), o);
            if (r < 0) {
                return r;
            }
            pw->outputs_.push_back(std::move(o));
        }
        out = std::move(pw);
        return kOk;
    } catch (const std::bad_alloc&) {
        return kErrWriterMemory;
    }
}

std::int32_t PageWriter::Begin(std::size_t channelCount) {
    // With a zero count or no outputs, outputs_ ends up empty, so every later call sees an empty
    // page and returns kOk. begun_ also stays false, so EndJob writes nothing.
    if (channelCount == 0 || outputs_.empty()) {
        outputs_.clear();  // nothing is printed on this page
        return kOk;
    }
    begun_ = true;
    const std::size_t channels = outputs_.size();
    std::int32_t first = kOk;
    if (setup_.page.settings.outputArrangement == 1) {
        // The leading stream begins its page with a null channel descriptor.
        first = printdata::BeginPage(writers_[0].get(), setup_.page, nullptr, channels,
                                     setup_.totalLayers, setup_.now);
    }
    // Every channel is begun even after a failure. Only the first negative result is kept and
    // returned.
    for (std::size_t c = 0; c < channels; ++c) {
        const std::int32_t r =
            printdata::BeginPage(outputs_[c]->writer(), setup_.page, &setup_.channels[c], channels,
                                 setup_.totalLayers, setup_.now);
        if (r < 0 && first == kOk) {
            first = r;
        }
    }
    failed_ = first < 0;
    return first;
}

// Runs Create, then Begin with the full channel count. If Begin fails, the new writer is destroyed
// and out is left untouched.
std::int32_t PageWriter::Open(const Setup& setup, std::unique_ptr<PageWriter>& out) {
    std::unique_ptr<PageWriter> pw;
    std::int32_t r = Create(setup, pw);
    if (r < 0) {
        return r;
    }
    r = pw->Begin(setup.channels.size());
    if (r < 0) {
        return r;
    }
    out = std::move(pw);
    return kOk;
}

std::int32_t PageWriter::WriteLine(std::size_t channel, const LineOrderingData& line,
                                   std::int32_t lineOption) {
    if (outputs_.empty()) {
        return kOk;  // a page without channels
    }
    // An out-of-range channel passes a null output, and printdata::WriteLine reports the error.
    const std::int32_t r = printdata::WriteLine(
        channel < outputs_.size() ? outputs_[channel].get() : nullptr, line, lineOption);
    if (r < 0) {
        failed_ = true;
    }
    return r;
}

// Writes the same line to every channel in order and stops at the first failure.
std::int32_t PageWriter::WriteLine(const LineOrderingData& line, std::int32_t lineOption) {
    for (auto& o : outputs_) {
        const std::int32_t r = o->WriteLine(line, lineOption);
        if (r < 0) {
            failed_ = true;
            return r;
        }
    }
    return kOk;
}

// Sizes the batch scratch for up to bandLines lines. The count is capped so that two line-sized
// buffers per channel (copies and compressed output) stay within kBatchBytes, but it is at least
// one line. Buffers only grow: a request no larger than batchLines_ keeps them. Callers ensure
// outputs_ is not empty, because front() is used.
bool PageWriter::ReserveBatch(std::size_t bandLines) {
    const std::size_t channels = outputs_.size();
    const std::size_t lineBytes = 2 * channels * outputs_.front()->LineBytes();
    const std::size_t lines =
        std::min(bandLines, std::max<std::size_t>(1, kBatchBytes / lineBytes));
    if (lines <= batchLines_) {
        return true;
    }
    try {
        copies_.resize(lines * channels * outputs_.front()->LineBytes());
        deflated_.resize(copies_.size());
        prepared_.resize(lines * channels);
        jobs_.resize(prepared_.size() * kInkSlots);
    } catch (const std::bad_alloc&) {
        // On an allocation failure, all scratch is released and batchLines_ is reset, so the next
        // call starts from zero. Returning false sends WriteLines to the per-line path.
        copies_ = {};
        deflated_ = {};
        prepared_ = {};
        jobs_ = {};
        batchLines_ = 0;
        return false;
    }
    batchLines_ = lines;
    return true;
}

std::int32_t PageWriter::WriteLines(std::span<const LineOrderingData* const> lines,
                                    std::int32_t lineOption) {
    if (outputs_.empty()) {
        return kOk;  // a page without channels
    }
    // Only zlib rows gain from a batch; without its scratch the lines go one by one, same bytes.
    if (!deflater_ || !ReserveBatch(lines.size())) {
        for (const LineOrderingData* line : lines) {
            const std::int32_t r = WriteLine(*line, lineOption);
            if (r < 0) {
                return r;
            }
        }
        return kOk;
    }
    const bool secondSet = lineOption != 0;
    const std::size_t channels = outputs_.size();
    const std::size_t lineBytes = outputs_.front()->LineBytes();
    const std::size_t lineJobs = channels * kInkSlots;  // at most, for one line
    // Lines go in chunks of batchLines_; for example, 10 lines with batchLines_ 4 give chunks of
    // 4, 4 and 2.
    for (std::size_t first = 0; first < lines.size(); first += batchLines_) {
        const std::size_t count = std::min(batchLines_, lines.size() - first);
        // A line a task: its rows prepared on every channel, then compressed there, so that no
        // part of the batch but the records waits for one thread. A row that two channels
        // print alike (the white of two layers) is compressed once.
        deflater_->ForEach(count, 1, [&](std::size_t i) {
            // Line i owns a fixed slice of lineJobs deflate jobs and, for each channel, slot k = i
            // * channels + c in prepared_, copies_ and deflated_, so parallel tasks never share
            // scratch.
            const std::span<DeflateJob> jobs{jobs_.data() + i * lineJobs, lineJobs};
            std::size_t n = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                const std::size_t k = i * channels + c;
                const ChannelOutput& o = *outputs_[c];
                o.Prepare(*lines[first + i], copies_.data() + k * lineBytes, prepared_[k]);
                o.QueueDeflate(prepared_[k], secondSet, deflated_.data() + k * lineBytes, jobs, n);
            }
            deflater_->Deflate(jobs.first(n));
        });
        // Committing is serial and in line-then-channel order, so the stream bytes match the
        // per-line path. k / channels recovers the line's job slice, and k % channels gives the
        // channel.
        for (std::size_t k = 0; k < count * channels; ++k) {
            const std::span<const DeflateJob> jobs{jobs_.data() + k / channels * lineJobs,
                                                   lineJobs};
            const std::int32_t r = outputs_[k % channels]->Commit(prepared_[k], jobs, secondSet);
            if (r < 0) {
                failed_ = true;
                return r;
            }
        }
    }
    return kOk;
}

std::int32_t PageWriter::EndPage(std::int32_t lineOption,
                                 std::span<const std::uint8_t> previewPng) {
    // After a failure, or on an empty page, ending the page writes nothing.
    if (outputs_.empty() || failed_) {
        return kOk;
    }
    const std::int32_t r = EndPageSteps(lineOption, previewPng);
    failed_ = r < 0;
    return r;
}

std::int32_t PageWriter::EndPageSteps(std::int32_t lineOption,
                                      std::span<const std::uint8_t> previewPng) {
    const std::int32_t arrangement = setup_.page.settings.outputArrangement;
    std::int32_t r = kOk;
    std::size_t previewBytes = 0;
    // Arrangement 1 writes the preview before the channel ends. Arrangement 2 writes it after the
    // trailer, and only if it fits.
    if (arrangement == 1) {
        r = WritePreview(HeaderWriter(), previewPng, previewBytes);
    }
    for (std::size_t c = 0; r >= 0 && c < outputs_.size(); ++c) {
        r = printdata::WriteFinalRow(outputs_[c].get(), lineOption);
    }
    for (std::size_t c = 0; r >= 0 && c < outputs_.size(); ++c) {
        r = printdata::WriteGraphicsEnd(outputs_[c]->writer());
    }
    for (std::size_t w = 1; r >= 0 && w < writers_.size(); ++w) {
        r = FlushStream(writers_[w].get());
    }
    if (r < 0) {
        return r;
    }
    // The 64-bit dot counts of each output are clamped to UINT32_MAX and flattened to 3 values per
    // slot for EstimateInk.
    std::vector<ChannelDots> dots(outputs_.size());
    for (std::size_t c = 0; c < outputs_.size(); ++c) {
        const DotCounts& counts = outputs_[c]->dotCounts();
        for (std::size_t slot = 0; slot < 8; ++slot) {
            for (std::size_t v = 0; v < 3; ++v) {
                dots[c].counts[3 * slot + v] = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(counts[slot][v], UINT32_MAX));
            }
        }
        dots[c].repeats = outputs_[c]->descriptor().repeats;
        dots[c].dropFactorIndex = outputs_[c]->descriptor().dropFactorIndex;
    }
    estimate_ = EstimateInk(dots, setup_.page.settings.horizontalClass,
                            setup_.page.settings.printMode.whiteReduction);
    const auto channelWriters = ChannelWriters();
    r = WriteTrailer(HeaderWriter(), channelWriters, &estimate_, lineOption != 0);
    // trailingPreview_ receives the record size, which EndJob later adds to the trailer length.
    if (r >= 0 && arrangement == 2) {
        r = WritePreview(HeaderWriter(), TrailingPreview(outputs_.size(), previewPng),
                         trailingPreview_);
    }
    return r;
}

std::int32_t PageWriter::EndJob() {
    // EndJob writes only for a page that was begun and has not failed.
    if (outputs_.empty() || failed_ || !begun_) {
        return kOk;
    }
    StreamWriter* all[kMaxCheckPatternChannels] = {};
    // Only the first kMaxCheckPatternChannels writers are summed for the filler length.
    const std::size_t n = std::min<std::size_t>(writers_.size(), kMaxCheckPatternChannels);
    for (std::size_t i = 0; i < n; ++i) {
        all[i] = writers_[i].get();
    }
    const std::int32_t r =
        WriteJobEnd(HeaderWriter(), {all, n}, outputs_.size(),
                    setup_.page.settings.outputArrangement == 2 ? trailingPreview_ : 0);
    failed_ = r < 0;
    return r;
}

}  // namespace imgprcs::printdata
