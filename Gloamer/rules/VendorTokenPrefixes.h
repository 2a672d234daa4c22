#pragma once

#include <QStringList>

// The published prefixes of vendors' tokens and keys, in one table with a column for each rule that
// looks for them.
namespace gloamer::VendorTokenPrefixes {

enum Use : unsigned {
    // The classifier files a text of 16 or more characters that starts with one as a key.
    classifierKey = 1u << 0,
    // The secret model's provider-token format: the prefix and 16 token characters. The bearer scheme
    // word, the Base64 start of a JSON object and the AWS ids are not here: the authorisation, JWT and
    // AWS rows of its format table handle them.
    providerToken = 1u << 1,
    // AWS access key ids: long-term keys, then temporary keys issued by its security token service.
    awsAccessKey = 1u << 2,
    // Markers the secret rules find anywhere in a text.
    vendorMarker = 1u << 3,
};

// The prefixes with that use, in table order.
QStringList withUse(Use use);

} // namespace gloamer::VendorTokenPrefixes
