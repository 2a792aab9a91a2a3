// The image that the program reads of an input: the input itself, or what
// its CSO or CCI form decodes to. The plain reading and the checks that
// follow it must work on that.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xdfs/HostFile.h"
#include "xdfs/ImageForms.h"

namespace zarn::fuzz {

struct TInputImage {
  bool Form = false;  // CSO or CCI
  // False for a form that is damaged (the program names the file when it
  // reads a damaged part) or decodes to more than every run can decode.
  bool Whole = true;
  std::vector<uint8_t> Decoded;
  std::span<const uint8_t> Bytes;  // the input, or Decoded
};

// The input `data` of `size` bytes, already written to the file at `path`.
inline TInputImage ReadInputImage(const std::string& path, const uint8_t* data, size_t size) {
  constexpr int64_t kMostDecoded = 64 << 20;
  TInputImage input;
  input.Bytes = {data, size};
  std::shared_ptr<TImageBytes> form;
  try {
    form = OpenImageForm(path);
    if (!form) return input;
    input.Form = true;
    if (form->Length() > kMostDecoded) {
      input.Whole = false;
      return input;
    }
    input.Decoded.resize(size_t(form->Length()));
    input.Whole = form->Read(input.Decoded.data(), form->Length(), 0) == form->Length();
  } catch (const EHostFileError&) {
    input.Form = true;
    input.Whole = false;
  }
  input.Bytes = input.Decoded;
  return input;
}

}  // namespace zarn::fuzz
