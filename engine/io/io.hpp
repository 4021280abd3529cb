#pragma once
// engine/io, its front page and section index.
// Files and the formats the app reads and writes: folders and paths, JPEG and PNG, JPEG in
// parallel bands, zip archives, MD5. No engine objects, no network.
//
// Include this header for the whole module, or one section for a part of it:
//   file_system.hpp        Files and folders for the whole project: whole-file reads and …
//   image_codec.hpp        Image decoding and encoding for panoramas, depth maps, thumbnails …
//   io_error.hpp           The failures of the io module, one kind per concern, so that callers …
//   jpeg_band_decoder.hpp  Decodes a JPEG in bands of rows, for pictures large enough that …
//   md5.hpp                MD5 digests (OpenSSL's EVP API) and hexadecimal text
//   zip_archive.hpp        Zip archives through libzip: a reader for downloaded archives …

#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/io_error.hpp"
#include "engine/io/jpeg_band_decoder.hpp"
#include "engine/io/md5.hpp"
#include "engine/io/zip_archive.hpp"
