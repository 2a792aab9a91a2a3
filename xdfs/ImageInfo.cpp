#include "xdfs/ImageInfo.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "xdfs/Cp1252.h"
#include "xdfs/SharedLibrary.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

// UTF-16LE up to its first zero; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint8_t* p, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      const uint32_t low = uint32_t(p[2 * i + 2]) | uint32_t(p[2 * i + 3]) << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// XBE header: magic "XBEH", base address at 0x104, certificate address at
// 0x118. Certificate: title ID at 0x08, 40 UTF-16 units of name at 0x0C,
// allowed media at 0x9C, regions at 0xA0, disc number at 0xA8, version at
// 0xAC.
constexpr size_t kCertificateBytes = 0xB0;

bool IsDefaultXbe(const TImageEntry& e) {
  if (e.IsFolder() || e.ParentNode != 0) return false;
  std::string name(e.NameView());
  for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name == "default.xbe";
}

std::string Hex(const unsigned char* digest, unsigned size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

#define ZARN_TEXT(x) #x
#define ZARN_NUMBER_TEXT(x) ZARN_TEXT(x)

// MD5 and SHA-1 from libcrypto, opened on the first digest.
struct TCrypto {
  TCrypto() {
    Library.Find(CtxNew, "EVP_MD_CTX_new");
    Library.Find(CtxFree, "EVP_MD_CTX_free");
    Library.Find(Init, "EVP_DigestInit_ex");
    Library.Find(Update, "EVP_DigestUpdate");
    Library.Find(Final, "EVP_DigestFinal_ex");
    Library.Find(Md5, "EVP_md5");
    Library.Find(Sha1, "EVP_sha1");
  }
  TSharedLibrary Library{"libcrypto.so." ZARN_NUMBER_TEXT(OPENSSL_VERSION_MAJOR)};
  decltype(&EVP_MD_CTX_new) CtxNew;
  decltype(&EVP_MD_CTX_free) CtxFree;
  decltype(&EVP_DigestInit_ex) Init;
  decltype(&EVP_DigestUpdate) Update;
  decltype(&EVP_DigestFinal_ex) Final;
  decltype(&EVP_md5) Md5;
  decltype(&EVP_sha1) Sha1;
};

const TCrypto& Crypto() {
  static const TCrypto crypto;
  if (!crypto.Library.Error().empty()) throw std::runtime_error(crypto.Library.Error());
  return crypto;
}

struct TDigest {
  explicit TDigest(const EVP_MD* (*md)()) : Context(Crypto().CtxNew()) {
    if (!Context || Crypto().Init(Context, md(), nullptr) != 1) {
      Crypto().CtxFree(Context);
      throw std::bad_alloc();
    }
  }
  TDigest(const TDigest&) = delete;
  TDigest& operator=(const TDigest&) = delete;
  ~TDigest() { Crypto().CtxFree(Context); }
  void Update(const void* data, size_t size) { Crypto().Update(Context, data, size); }
  std::string Final() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    Crypto().Final(Context, digest, &size);
    return Hex(digest, size);
  }
  EVP_MD_CTX* Context;
};

constexpr int64_t kChunk = 1024 * 1024;

}  // namespace

std::optional<TXbeTitle> ParseXbeTitle(const std::vector<uint8_t>& head) {
  if (head.size() < 0x178 || std::memcmp(head.data(), "XBEH", 4) != 0) return std::nullopt;
  const uint32_t base = ReadLE32(head.data() + 0x104);
  const uint32_t certificate = ReadLE32(head.data() + 0x118);
  if (certificate < base) return std::nullopt;
  const size_t at = certificate - base;
  // The certificate follows the image header.
  if (at < 0x178 || at > head.size() || head.size() - at < kCertificateBytes) return std::nullopt;
  TXbeTitle title;
  title.TitleId = ReadLE32(head.data() + at + 0x08);
  title.Name = Utf16ToUtf8(head.data() + at + 0x0C, 40);
  title.AllowedMedia = ReadLE32(head.data() + at + 0x9C);
  title.Regions = ReadLE32(head.data() + at + 0xA0);
  title.DiscNumber = ReadLE32(head.data() + at + 0xA8);
  title.Version = ReadLE32(head.data() + at + 0xAC);
  return title;
}

std::string TitleIdText(uint32_t titleId) {
  std::string text;
  for (const int shift : {24, 16}) {
    const char c = char(titleId >> shift);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  char number[16];
  std::snprintf(number, sizeof number, "-%03u", unsigned(titleId & 0xFFFF));
  return text + number;
}

std::vector<std::string> RegionNames(uint32_t regions) {
  std::vector<std::string> names;
  if (regions & 0x1) names.push_back("North America");
  if (regions & 0x2) names.push_back("Japan");
  if (regions & 0x4) names.push_back("Rest of the world");
  if (regions & 0x80000000) names.push_back("Manufacturing");
  return names;
}

std::vector<std::string> MediaNames(uint32_t media) {
  static const std::pair<uint32_t, const char*> kMedia[] = {{0x1, "hard disk"},
                                                            {0x2, "DVD-X2"},
                                                            {0x4, "DVD/CD"},
                                                            {0x8, "CD"},
                                                            {0x10, "DVD-5 ROM"},
                                                            {0x20, "DVD-9 ROM"},
                                                            {0x40, "DVD-5 RW"},
                                                            {0x80, "DVD-9 RW"},
                                                            {0x100, "dongle"},
                                                            {0x200, "media board"},
                                                            {0x40000000, "non-secure hard disk"},
                                                            {0x80000000, "non-secure mode"}};
  std::vector<std::string> names;
  for (const auto& [bit, name] : kMedia)
    if (media & bit) names.push_back(name);
  return names;
}

bool ReadImageInfo(const std::string& path, TImageInfo& info) {
  TLoadedImage image;
  if (!LoadImageTree(path, image)) return false;
  ReadImageInfo(path, image, info);
  return true;
}

void ReadImageInfo(const std::string& path, const TLoadedImage& image, TImageInfo& info) {
  const auto bytes = OpenImageBytes(path);
  info.Form = bytes->Form();
  info.Dump = image.FileBaseSector != ImageBaseSector;
  info.ImageBytes = bytes->Length();
  info.StoredBytes = bytes->StoredLength();
  info.FileBytes = image.TotalSize;
  const auto xbe = std::find_if(image.Entries.begin(), image.Entries.end(), IsDefaultXbe);
  info.HasXbe = xbe != image.Entries.end();
  if (!info.HasXbe) return;
  // The headers, where the certificate lies, come first; 4 MiB hold them.
  auto source = OpenImageSource(path, image.FileBaseSector);
  // Entry sizes are signed: one of 2 GiB or more reads as none.
  std::vector<uint8_t> head(size_t(std::clamp<int64_t>(xbe->Size, 0, 4 * kChunk)));
  const int64_t got = source->ReadFileData(xbe->SectorIn, 0, int64_t(head.size()), head.data());
  head.resize(size_t(std::max<int64_t>(got, 0)));
  info.Title = ParseXbeTitle(head);
}

std::optional<TImageChecksums> ImageChecksums(const std::string& path, const TStopToken& stop,
                                              const std::function<void(int64_t, int64_t)>& progress) {
  const auto bytes = OpenImageBytes(path);
  TDigest md5(Crypto().Md5), sha1(Crypto().Sha1);
  uLong crc = crc32(0, nullptr, 0);
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunk));
  const int64_t length = bytes->Length();
  for (int64_t done = 0; done < length;) {
    if (stop.Requested()) return std::nullopt;
    const int64_t got = bytes->Read(buffer.data(), std::min(kChunk, length - done), done);
    if (got <= 0) throw EHostFileError(bytes->Parts().front(), EIO);  // it shrank meanwhile
    crc = crc32(crc, buffer.data(), uInt(got));
    md5.Update(buffer.data(), size_t(got));
    sha1.Update(buffer.data(), size_t(got));
    done += got;
    if (progress) progress(done, length);
  }
  return TImageChecksums{uint32_t(crc), md5.Final(), sha1.Final()};
}

namespace {

// Bytes of a file's data, fewer where the image ends (-1 in front of the volume).
// Unlike ReadFileData, a read that fails or a damaged block throws, naming
// the image and the block: a digest or a comparison never stands for them.
int64_t ReadEntryData(TVolumeSource& source, const TImageEntry& file, int64_t offset, int64_t size, void* out) {
  const int64_t position = SectorPosition(file.SectorIn, source.BaseSector()) + offset;
  if (file.SectorIn < 0 || position < 0) return -1;  // in front of the volume, as ReadFileData
  return ReadImageBytes(source, out, size, position);
}

// Feeds `visit` the file's data in chunks; false when the image ends first.
bool ReadFile(TVolumeSource& source, const TImageEntry& file, std::vector<uint8_t>& buffer,
              const std::function<void(const uint8_t*, size_t)>& visit) {
  for (int64_t done = 0; done < file.Size;) {
    const int64_t want = std::min<int64_t>(int64_t(buffer.size()), file.Size - done);
    const int64_t got = ReadEntryData(source, file, done, want, buffer.data());
    if (got < 0) return false;
    visit(buffer.data(), size_t(got));
    done += got;
    if (got < want) return false;
  }
  return true;
}

}  // namespace

std::vector<TFileDigest> FileDigests(TVolumeSource& source, const TLoadedImage& image, const TStopToken& stop) {
  std::vector<TFileDigest> digests;
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunk));
  ForEachEntryPath(image, [&](const TImageEntry& entry, const std::string& path) {
    if (entry.IsFolder() || stop.Requested()) return;
    TDigest md5(Crypto().Md5);
    const bool complete = ReadFile(source, entry, buffer, [&](const uint8_t* p, size_t n) { md5.Update(p, n); });
    digests.push_back({path, md5.Final(), complete});
  });
  return digests;
}

std::vector<TTreeDifference> CompareImages(const std::string& first, const std::string& second, size_t most,
                                           bool loaded[2]) {
  TLoadedImage images[2];
  loaded[0] = LoadImageTree(first, images[0]);
  loaded[1] = LoadImageTree(second, images[1]);
  std::vector<TTreeDifference> differences;
  if (!loaded[0] || !loaded[1]) return differences;
  std::unique_ptr<TVolumeSource> sources[2] = {OpenImageSource(first, images[0].FileBaseSector),
                                               OpenImageSource(second, images[1].FileBaseSector)};
  std::unordered_map<std::string, const TImageEntry*> inSecond;
  ForEachEntryPath(images[1], [&](const TImageEntry& e, const std::string& path) { inSecond.emplace(path, &e); });
  std::vector<uint8_t> a(static_cast<size_t>(kChunk)), b(static_cast<size_t>(kChunk));
  auto add = [&](TTreeDifference::TKind kind, const std::string& path) {
    if (differences.size() < most) differences.push_back({kind, path});
  };
  std::unordered_map<std::string, bool> seen;
  ForEachEntryPath(images[0], [&](const TImageEntry& e, const std::string& path) {
    seen.emplace(path, true);
    if (differences.size() >= most) return;
    const auto other = inSecond.find(path);
    if (other == inSecond.end()) return add(TTreeDifference::OnlyInFirst, path);
    const TImageEntry& f = *other->second;
    if (e.IsFolder() != f.IsFolder()) return add(TTreeDifference::KindDiffers, path);
    if (e.IsFolder()) return;
    if (e.Size != f.Size) return add(TTreeDifference::SizeDiffers, path);
    for (int64_t done = 0; done < e.Size;) {
      const int64_t want = std::min<int64_t>(kChunk, e.Size - done);
      const int64_t gotA = ReadEntryData(*sources[0], e, done, want, a.data());
      const int64_t gotB = ReadEntryData(*sources[1], f, done, want, b.data());
      if (gotA != gotB || gotA < 0 || std::memcmp(a.data(), b.data(), size_t(gotA)) != 0)
        return add(TTreeDifference::BytesDiffer, path);
      if (gotA < want) break;
      done += gotA;
    }
  });
  ForEachEntryPath(images[1], [&](const TImageEntry&, const std::string& path) {
    if (!seen.count(path)) add(TTreeDifference::OnlyInSecond, path);
  });
  return differences;
}

}  // namespace zarn
