// The URL serializer, and the way back from a url to the record it was made from.

#include <string>

#include "url/record.hpp"

namespace transom::detail {

// Builds href in one pass and records each part's offsets as it appends, so the url getters can
// later slice href without parsing it again.
url url_codec::serialize(const url_record& record) {
  url u;
  std::string& href = u.m_href;
  href.reserve(record.scheme.size() + record.username.size() + record.password.size() +
               record.host.text.size() + record.path.size() + 16 +
               (record.query ? record.query->size() : 0) + (record.fragment ? record.fragment->size() : 0));
  href += record.scheme;
  u.m_scheme_end = href.size();
  href += ':';

  if (record.host.kind != url_host_kind::none) {
    href += "//";
    u.m_username_begin = href.size();
    href += record.username;
    u.m_username_end = href.size();
    u.m_password_begin = u.m_password_end = href.size();
    if (!record.password.empty()) {
      href += ':';
      u.m_password_begin = href.size();
      href += record.password;
      u.m_password_end = href.size();
    }
    if (!record.username.empty() || !record.password.empty()) href += '@';
    u.m_host_begin = href.size();
    href += record.host.text;
    u.m_host_end = href.size();
    // The port text gets no offsets of its own; the getters find it between m_host_end + 1 and
    // m_path_begin.
    if (record.port) {
      href += ':';
      href += std::to_string(*record.port);
    }
  } else {
    // Every authority offset collapses to the end of "scheme:", so username, password and hostname
    // all read back empty.
    u.m_username_begin = u.m_username_end = u.m_password_begin = u.m_password_end = href.size();
    u.m_host_begin = u.m_host_end = href.size();
    // Without a host, a path that starts with an empty segment would read back as an
    // authority ("sc://x"); "/." in front keeps it a path.
    if (!record.opaque_path && record.path.starts_with("//")) href += "/.";
  }

  // This is taken after any "/." prefix, so pathname() returns the path without it.
  u.m_path_begin = href.size();
  href += record.path;
  if (record.query) {
    u.m_query_begin = href.size();
    href += '?';
    href += *record.query;
  }
  if (record.fragment) {
    u.m_fragment_begin = href.size();
    href += '#';
    href += *record.fragment;
  }
  u.m_port = record.port;
  u.m_host_kind = record.host.kind;
  u.m_opaque_path = record.opaque_path;
  return u;
}

// Rebuilds the record from the getters' slices of href, plus the stored port, host kind and opaque
// flag, which href alone does not keep.
url_record url_codec::record_of(const url& u) {
  url_record record;
  record.scheme = u.scheme();
  record.username = u.username();
  record.password = u.password();
  record.host = parsed_host{u.m_host_kind, std::string(u.hostname())};
  record.port = u.m_port;
  record.path = u.pathname();
  record.opaque_path = u.m_opaque_path;
  if (const auto query = u.query()) record.query.emplace(*query);
  if (const auto fragment = u.fragment()) record.fragment.emplace(*fragment);
  return record;
}

}  // namespace transom::detail
