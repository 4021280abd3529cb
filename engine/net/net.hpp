#pragma once
// engine/net, its front page and section index.
// HTTP on the main thread: web requests on libcurl multi over Asio, download handlers with byte
// caps, upload handlers, forms and URL escaping. Nothing of the service's protocol.
//
// Include this header for the whole module, or one section for a part of it:
//   download_handler.hpp          Receives the body of a response
//   download_handler_buffer.hpp   Collects a whole response body in memory, as bytes and as UTF-8 text
//   download_handler_file.hpp     Writes a response body straight to a file as it arrives, so that a …
//   download_handler_texture.hpp  Downloads an image and decodes it (JPEG or PNG, engine/io) once the …
//   net_error.hpp                 The failure kind of the net module for misuse and bad input that is …
//   upload_handler.hpp            The body a request sends (POST, PUT), held in memory with its media type
//   url_escape.hpp                URL escaping of the Skybox protocol, over the UTF-8 bytes of a text
//   web_request.hpp               engine/net: the platform's HTTP client
//   www_form.hpp                  The form a POST sends, encoded byte for byte as the Skybox service …

#include "engine/net/download_handler.hpp"
#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/download_handler_file.hpp"
#include "engine/net/download_handler_texture.hpp"
#include "engine/net/net_error.hpp"
#include "engine/net/upload_handler.hpp"
#include "engine/net/url_escape.hpp"
#include "engine/net/web_request.hpp"
#include "engine/net/www_form.hpp"
