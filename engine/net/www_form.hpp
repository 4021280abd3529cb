#pragma once
// The form a POST sends, encoded byte for byte as the Skybox service expects it. Text, integer and
// file fields keep the order in which they were added. A form without a file field is
// URL-encoded ("application/x-www-form-urlencoded", escaped with EscapeForm); one with a file
// field is multipart form data with a 40-character boundary drawn when the form is made.
//
// Multipart layout, per field: CRLF "--" boundary CRLF "Content-Type: " type CRLF
// "Content-disposition: form-data; name=\"" name "\"" [ "; filename=\"" file "\"" ] CRLF CRLF value;
// then CRLF "--" boundary "--" CRLF. Text fields have the type "text/plain; charset=\"utf-8\"".
// A file field without a media type is "image/png" when its bytes are longer than 8 and start
// with the PNG signature, else "application/octet-stream"; without a file name it is the field
// name plus ".png" or ".dat" by the same test. Names are written as they are (plain ASCII).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class WWWForm {
public:
    // Draws a fresh boundary of 40 digits and ASCII letters.
    WWWForm();
    // Uses `boundary` (tests, reproducible bodies): 1 to 70 digits or ASCII letters, else NetError.
    explicit WWWForm(std::string boundary);

    void AddField(std::string name, std::string value);
    // Sent as its decimal text.
    void AddField(std::string name, int value);
    // A file field; empty `fileName` and `mimeType` take the defaults described above.
    void AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string fileName = {},
                       std::string mimeType = {});

    // The body: URL-encoded when no field is a file, multipart otherwise. Empty for a form without
    // fields.
    std::vector<std::uint8_t> Data() const;
    // {"Content-Type", ...}: "application/x-www-form-urlencoded", or
    // "multipart/form-data; boundary=\"<boundary>\"" (quoted) when a file field is present.
    std::vector<std::pair<std::string, std::string>> Headers() const;
    const std::string& Boundary() const { return boundary_; }
    bool HasFiles() const;

    // The boundary alphabet mapping: r in 48..109 to '0'-'9', 'A'-'Z', 'a'-'z'.
    static char BoundaryChar(int r);

private:
    struct Field {
        std::string name;
        std::vector<std::uint8_t> value;
        bool isFile = false;
        std::string fileName;
        std::string mimeType;
    };
    std::string boundary_;
    std::vector<Field> fields_;
};

}  // namespace engine
