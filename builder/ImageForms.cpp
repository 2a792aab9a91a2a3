#include "builder/ImageForms.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

#include "xdfs/ImageReader.h"
#include "xdfs/Lz4.h"
#include "xdfs/ReplacingFile.h"
#include "xdfs/Workers.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

struct TNameParts {
  std::string Stem;
  std::string Extension;  // with its dot; empty for none
};

// "dir/Game.2.cso" and "dir/Game.cso" are both stem "dir/Game", ".cso".
TNameParts NameParts(const std::string& out) {
  const auto slash = out.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  auto dot = out.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return {out, {}};
  TNameParts parts{out.substr(0, dot), out.substr(dot)};
  const auto numberDot = parts.Stem.rfind('.');
  if (numberDot != std::string::npos && numberDot > nameStart && numberDot + 1 < parts.Stem.size() &&
      std::all_of(parts.Stem.begin() + std::ptrdiff_t(numberDot) + 1, parts.Stem.end(),
                  [](char c) { return c >= '0' && c <= '9'; }))
    parts.Stem.resize(numberDot);
  return parts;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The parts being written, each under its temporary name until Commit.
class TParts {
 public:
  TParts(const std::vector<TInode>& inputs) : Inputs(inputs) {}

  // Starts the next part, to be named `name`; false when that is a file
  // of the input.
  bool Start(const std::string& name) {
    struct stat info;
    if (::stat(name.c_str(), &info) == 0)
      for (const TInode& input : Inputs)
        if (input.Device == info.st_dev && input.Inode == info.st_ino) return false;
    Flush();
    Files.push_back(std::make_unique<TReplacingFile>(name));
    Names.push_back(name);
    Position = 0;
    return true;
  }
  // Blocks are a few bytes each: they are gathered and written a
  // mebibyte at a time rather than with a call each.
  void Write(const void* data, int64_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (Pending.empty() && size_t(size) >= kGathered) {
      WriteAll(Files.back()->Get(), Files.back()->Path(), bytes, size);
      Position += size;
      return;
    }
    Pending.insert(Pending.end(), bytes, bytes + size);
    Position += size;
    if (Pending.size() >= kGathered) Flush();
  }
  void WriteAt(size_t part, const void* data, int64_t size, int64_t at) {
    Flush();
    WriteAllAt(Files[part]->Get(), Files[part]->Path(), data, size, at);
  }
  void Flush() {
    if (Pending.empty()) return;
    WriteAll(Files.back()->Get(), Files.back()->Path(), Pending.data(), int64_t(Pending.size()));
    Pending.clear();
  }
  void Zeros(int64_t count) {
    static const uint8_t zeros[4096] = {};
    while (count > 0) {
      const int64_t n = std::min<int64_t>(count, sizeof zeros);
      Write(zeros, n);
      count -= n;
    }
  }
  int64_t Position = 0;  // in the current part
  size_t Count() const { return Files.size(); }

  // All are complete: the last takes its name first, part 1 last, so that
  // a set is never seen whole before all of it is there.
  void Commit() {
    Flush();
    for (size_t i = Files.size(); i-- > 0;) Files[i]->Commit();
  }
  const std::vector<std::string>& Written() const { return Names; }
  void Rename(size_t part, const std::string& name) { Names[part] = name; }

 private:
  static constexpr size_t kGathered = 1024 * 1024;
  const std::vector<TInode>& Inputs;
  std::vector<std::unique_ptr<TReplacingFile>> Files;
  std::vector<std::string> Names;
  std::vector<uint8_t> Pending;  // of the last part, after Position - Pending.size()
};

// One run of blocks compressed on a worker thread.
struct TCompressJob : TWorkers::TJob {
  TImageForm Form;
  std::vector<uint8_t> Input;  // whole blocks
  std::vector<uint8_t> Output;
  std::vector<uint32_t> Sizes;  // stored bytes of each block
  std::vector<bool> Compressed;

  void Run() override {
    const size_t blocks = Input.size() / kFormBlockSize;
    Output.reserve(Input.size());
    Sizes.reserve(blocks);
    char packed[LZ4_COMPRESSBOUND(2048)];
    for (size_t b = 0; b < blocks; ++b) {
      const auto* block = reinterpret_cast<const char*>(Input.data() + b * kFormBlockSize);
      const int size = Lz4().CompressHC(block, packed, int(kFormBlockSize), int(sizeof packed), LZ4HC_CLEVEL_MAX);
      const size_t start = Output.size();
      // Where compressing pays, by each form's writer's rule.
      if (Form == TImageForm::Cso && size > 0 && 4 + size + 12 < kFormBlockSize) {
        Output.resize(start + 4 + size_t(size));
        PutLE32(Output.data() + start, uint32_t(size));
        std::memcpy(Output.data() + start + 4, packed, size_t(size));
        Compressed.push_back(true);
      } else if (Form == TImageForm::Cci && size > 0 && size < kFormBlockSize - 8) {
        const size_t padding = (4 - (size_t(size) + 1) % 4) % 4;
        Output.resize(start + 1 + size_t(size) + padding, 0);
        Output[start] = uint8_t(padding);
        std::memcpy(Output.data() + start + 1, packed, size_t(size));
        Compressed.push_back(true);
      } else {
        Output.insert(Output.end(), Input.begin() + std::ptrdiff_t(b * kFormBlockSize),
                      Input.begin() + std::ptrdiff_t((b + 1) * kFormBlockSize));
        Compressed.push_back(false);
      }
      Sizes.push_back(uint32_t(Output.size() - start));
    }
  }
};

}  // namespace

TImageForm FormForName(const std::string& out, bool split) {
  const std::string extension = Lower(NameParts(out).Extension);
  if (extension == ".cso") return TImageForm::Cso;
  if (extension == ".cci") return TImageForm::Cci;
  return split ? TImageForm::Split : TImageForm::Plain;
}

std::vector<std::string> FormPartNames(const std::string& out, TImageForm form, bool split, size_t count) {
  const TNameParts name = NameParts(out);
  const bool numbered =
      form == TImageForm::Split || form == TImageForm::Cso || (form == TImageForm::Cci && split && count > 1);
  if (!numbered) return {out};
  std::vector<std::string> names;
  for (size_t i = 1; i <= count; ++i) names.push_back(name.Stem + "." + std::to_string(i) + name.Extension);
  return names;
}

bool NamesFirstPart(const std::string& out) {
  const auto slash = out.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = out.rfind('.');
  if (dot == std::string::npos || dot < nameStart + 3) return false;
  return out.compare(dot - 2, 2, ".1") == 0 && dot - 2 > nameStart;
}

TFormConversion::TFormConversion(std::string in, std::string out, bool split, const TStopToken& stop)
    : FIn(std::move(in)),
      FOut(std::move(out)),
      FSplit(split || NamesFirstPart(FOut)),
      FStop(stop),
      FForm(FormForName(FOut, FSplit)) {}

TConvertOutcome TFormConversion::Run() {
  {
    TLoadedImage image;
    if (!LoadImageTree(FIn, image)) return TConvertOutcome::NotAnImage;
  }
  const auto bytes = OpenImageBytes(FIn);
  const int64_t length = bytes->Length();
  const bool compressed = FForm == TImageForm::Cso || FForm == TImageForm::Cci;
  if (compressed && length % kFormBlockSize != 0) return TConvertOutcome::NotWholeSectors;
  const int64_t limit = std::max<int64_t>(PartLimit / kFormBlockSize * kFormBlockSize, kFormBlockSize);
  TParts parts(bytes->Inodes());
  auto nameOf = [&](size_t part) {
    // A CCI split into complete files: every part is numbered, but a set of
    // one keeps the plain name (renamed once it is known to be alone).
    return FormPartNames(FOut, FForm, FSplit, std::max<size_t>(part + 1, FForm == TImageForm::Cci ? 2 : 1))[part];
  };
  auto progress = [&](int64_t done) {
    if (OnProgress) OnProgress(done, length);
  };
  constexpr int64_t kChunk = 1024 * 1024;

  if (!compressed) {
    std::vector<uint8_t> buffer(static_cast<size_t>(kChunk));
    const bool split = FForm == TImageForm::Split;
    for (int64_t done = 0; done < length || parts.Count() == 0;) {
      if (FStop.Requested()) return TConvertOutcome::Stopped;
      if (parts.Count() == 0 || (split && parts.Position == limit))
        if (!parts.Start(split ? nameOf(parts.Count()) : FOut)) return TConvertOutcome::SameFile;
      const int64_t room = split ? limit - parts.Position : kChunk;
      const int64_t want = std::min({kChunk, length - done, room});
      const int64_t got = bytes->Read(buffer.data(), want, done);
      if (got != want) throw EHostFileError(bytes->Parts().front(), EIO);  // it shrank meanwhile
      parts.Write(buffer.data(), got);
      done += got;
      progress(done);
      if (length == 0) break;
    }
  } else {
    const int64_t blocks = length / kFormBlockSize;
    Lz4();  // here, not on the compressing threads
    const int available = TWorkers::Available(64);
    TWorkers workers(available);
    const size_t threads = size_t(std::max(available, 1));
    std::deque<std::shared_ptr<TCompressJob>> pending;
    int64_t read = 0, written = 0;  // blocks
    size_t lane = 0;
    // CSO: one index for the whole image in part 1, positions from the start
    // of the part a block is in.
    std::vector<uint32_t> csoIndex;
    // CCI: each part's own index.
    std::vector<uint32_t> cciIndex;
    if (FForm == TImageForm::Cso) {
      if (!parts.Start(nameOf(0))) return TConvertOutcome::SameFile;
      uint8_t header[kCsoHeaderSize] = {};
      PutLE32(header, kCsoMagic);
      PutLE32(header + 4, kCsoHeaderSize);
      PutLE64(header + 8, uint64_t(length));
      PutLE32(header + 16, uint32_t(kFormBlockSize));
      header[20] = 2;
      header[21] = kIndexAlignment;
      parts.Write(header, kCsoHeaderSize);
      csoIndex.assign(size_t(blocks + 1), 0);
      parts.Zeros(int64_t(csoIndex.size()) * 4);
    }
    auto startCci = [&] {
      if (!parts.Start(nameOf(parts.Count()))) return false;
      uint8_t header[kCciHeaderSize] = {};
      PutLE32(header, kCciMagic);
      PutLE32(header + 4, kCciHeaderSize);
      PutLE32(header + 24, uint32_t(kFormBlockSize));
      header[28] = 1;
      header[29] = kIndexAlignment;
      parts.Write(header, kCciHeaderSize);
      cciIndex.clear();
      return true;
    };
    auto endCci = [&] {
      const int64_t indexOffset = parts.Position;
      cciIndex.push_back(uint32_t(parts.Position >> kIndexAlignment));
      std::vector<uint8_t> raw(cciIndex.size() * 4);
      for (size_t i = 0; i < cciIndex.size(); ++i) PutLE32(raw.data() + i * 4, cciIndex[i]);
      parts.Write(raw.data(), int64_t(raw.size()));
      uint8_t fields[16];
      PutLE64(fields, uint64_t(cciIndex.size() - 1) * kFormBlockSize);
      PutLE64(fields + 8, uint64_t(indexOffset));
      parts.WriteAt(parts.Count() - 1, fields, 16, 8);
    };
    if (FForm == TImageForm::Cci && !startCci()) return TConvertOutcome::SameFile;
    // A CSO part is padded as the loaders' writer pads it: up to 1,024
    // bytes, always at least one.
    auto padPart = [&] { parts.Zeros(0x400 - (parts.Position & 0x3FF)); };
    // A position must fit the index's 31 bits, shifted by 2.
    auto checkPosition = [&](int64_t position) {
      if (position >= (int64_t(1) << 33)) throw EHostFileError(FOut, EFBIG);
    };
    auto writeJob = [&](TCompressJob& job) {
      size_t at = 0;
      for (size_t b = 0; b < job.Sizes.size(); ++b, ++written) {
        const uint32_t size = job.Sizes[b];
        if (FForm == TImageForm::Cso) {
          // The writer moves to part 2 at the first block whose position
          // has passed the limit, and aligns every block to 4 bytes.
          if (parts.Position > limit && parts.Count() == 1) {
            padPart();
            if (!parts.Start(nameOf(1))) throw EHostFileError(nameOf(1), EEXIST, SRefusedTheImage);
          }
          parts.Zeros((4 - parts.Position % 4) % 4);
          checkPosition(parts.Position);
          csoIndex[size_t(written)] =
              uint32_t(parts.Position >> kIndexAlignment) | (job.Compressed[b] ? kIndexCompressed : 0);
        } else {
          // Each part, index included, stays within the limit.
          const int64_t indexBytes = int64_t(cciIndex.size() + 2) * 4;
          if (FSplit && !cciIndex.empty() && parts.Position + size + indexBytes > limit) {
            endCci();
            if (!startCci()) throw EHostFileError(nameOf(parts.Count()), EEXIST, SRefusedTheImage);
          }
          checkPosition(parts.Position);
          cciIndex.push_back(uint32_t(parts.Position >> kIndexAlignment) | (job.Compressed[b] ? kIndexCompressed : 0));
        }
        parts.Write(job.Output.data() + at, size);
        at += size;
      }
      progress(written * kFormBlockSize);
    };
    const int64_t perJob = 256;  // blocks: 512 KiB of input
    while (written < blocks) {
      if (FStop.Requested()) return TConvertOutcome::Stopped;
      // Keep every thread busy: two runs a thread read ahead.
      while (read < blocks && pending.size() < 2 * threads) {
        auto job = std::make_shared<TCompressJob>();
        job->Form = FForm;
        const int64_t count = std::min(perJob, blocks - read);
        job->Input.resize(size_t(count * kFormBlockSize));
        if (bytes->Read(job->Input.data(), count * kFormBlockSize, read * kFormBlockSize) != count * kFormBlockSize)
          throw EHostFileError(bytes->Parts().front(), EIO);  // it shrank meanwhile
        read += count;
        workers.Add(job, lane++ % threads);
        pending.push_back(std::move(job));
      }
      workers.WaitFor(*pending.front());
      writeJob(*pending.front());
      pending.pop_front();
    }
    if (FForm == TImageForm::Cso) {
      // The end as the writer keeps it: not aligned, so the shift drops up
      // to 3 bytes of the last block, which readers take to the file's end.
      csoIndex[size_t(blocks)] = uint32_t(parts.Position >> kIndexAlignment);
      std::vector<uint8_t> raw(csoIndex.size() * 4);
      for (size_t i = 0; i < csoIndex.size(); ++i) PutLE32(raw.data() + i * 4, csoIndex[i]);
      parts.WriteAt(0, raw.data(), int64_t(raw.size()), kCsoHeaderSize);
      padPart();
    } else {
      endCci();
    }
  }
  if (FStop.Requested()) return TConvertOutcome::Stopped;
  parts.Commit();
  // A CCI of one file keeps the plain name.
  std::vector<std::string> written = parts.Written();
  if (FForm == TImageForm::Cci && FSplit && written.size() == 1 && written[0] != FOut) {
    if (::rename(written[0].c_str(), FOut.c_str()) != 0) throw EHostFileError(FOut, errno);
    written[0] = FOut;
  }
  // Parts of an earlier set beyond the new one would read as part of it.
  const bool numbered = FForm == TImageForm::Cso || FForm == TImageForm::Split || (FForm == TImageForm::Cci && FSplit);
  for (size_t number = 1; numbered; ++number) {
    const std::string stale = FormPartNames(FOut, TImageForm::Split, true, number)[number - 1];
    if (std::find(written.begin(), written.end(), stale) != written.end()) continue;
    if (!Exists(stale)) {
      if (number == 1) continue;  // a CCI set of one took the plain name
      break;
    }
    // An image of its own (another disc of the game) was never a part.
    if (HoldsVolumeOfItsOwn(stale)) break;
    if (::unlink(stale.c_str()) != 0) throw EHostFileError(stale, errno);
  }
  FWritten = std::move(written);
  return TConvertOutcome::Done;
}

}  // namespace zarn
