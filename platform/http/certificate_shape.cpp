/*
 * Walks a certificate from the outside in, using views that shrink as Take removes elements from
 * their front. Each level takes its fields in order and refuses leftovers, so a missing, misplaced
 * or trailing element ends in nullopt. isAlgorithm and isExtensions check the structures nested
 * inside. Nothing is copied: the resulting names point into the caller's bytes and must not
 * outlive them.
 */
#include "platform/http/certificate_shape.h"

#include "platform/http/der.h"

namespace http {
namespace {

using der::Take;

// AlgorithmIdentifier: an OID and parameters that are absent, NULL, an OID
// or a SEQUENCE.
bool isAlgorithm(std::string_view& in) {
  // Takes from the caller's own view, so that after success the caller continues with the field
  // behind the algorithm.
  auto algorithm = Take(in, der::kSequence);
  if (!algorithm) return false;
  std::string_view rest = algorithm->content;
  const auto oid = Take(rest);
  if (!oid || !der::IsOid(*oid)) return false;
  if (rest.empty()) return true;
  const auto parameters = Take(rest);
  if (!parameters || !rest.empty()) return false;
  switch (parameters->tag) {
    case der::kNull:
      return parameters->content.empty();
    case der::kObjectIdentifier:
      return der::IsOid(*parameters);
    case der::kSequence:
      return der::IsWellFormed(parameters->content);
    default:
      return false;
  }
}

bool isExtensions(std::string_view content) {
  std::string_view outer = content;
  auto list = Take(outer, der::kSequence);
  // The extensions field must hold exactly one list, with at least one entry.
  if (!list || !outer.empty() || list->content.empty()) return false;
  for (std::string_view rest = list->content; !rest.empty();) {
    const auto extension = Take(rest, der::kSequence);
    if (!extension) return false;
    std::string_view fields = extension->content;
    const auto oid = Take(fields);
    if (!oid || !der::IsOid(*oid)) return false;
    // The critical flag may be left out, which means false. DER writes true as ff and omits a
    // default value, so an explicit 00 is refused along with other bytes.
    if (const auto critical = Take(fields, der::kBoolean);
        critical && (critical->content.size() != 1 || critical->content[0] != '\xff'))
      return false;
    const auto value = Take(fields, der::kOctetString);
    if (!value || !fields.empty()) return false;
  }
  return true;
}

}  // namespace

std::optional<CertificateNames> CertificateShape(std::string_view der) {
  auto certificate = Take(der, der::kSequence);
  if (!certificate || !der.empty()) return std::nullopt;
  std::string_view parts = certificate->content;
  auto tbs = Take(parts, der::kSequence);
  if (!tbs || !isAlgorithm(parts)) return std::nullopt;
  const auto signature = Take(parts, der::kBitString);
  if (!signature || !der::IsBitString(signature->content) || !parts.empty()) return std::nullopt;

  std::string_view fields = tbs->content;
  // The version is optional; without it the serial number comes first. Only its being a single
  // INTEGER is checked, not its value.
  if (const auto version = Take(fields, der::kCertificateVersion)) {
    std::string_view inner = version->content;
    const auto number = Take(inner);
    if (!number || !der::IsInteger(*number) || !inner.empty()) return std::nullopt;
  }
  const auto serial = Take(fields);
  // The order of these tests matters: isAlgorithm must run after the serial number has been taken,
  // and it moves fields on to the issuer.
  if (!serial || !der::IsInteger(*serial) || !isAlgorithm(fields)) return std::nullopt;
  const auto issuer = Take(fields, der::kSequence);
  const auto validity = Take(fields, der::kSequence);
  if (!issuer || !validity) return std::nullopt;
  std::string_view times = validity->content;
  const auto not_before = Take(times);
  const auto not_after = Take(times);
  if (!not_before || !der::IsTime(*not_before) || !not_after || !der::IsTime(*not_after) || !times.empty())
    return std::nullopt;
  const auto subject = Take(fields, der::kSequence);
  const auto public_key = Take(fields, der::kSequence);
  if (!subject || !public_key) return std::nullopt;
  std::string_view key_fields = public_key->content;
  if (!isAlgorithm(key_fields)) return std::nullopt;
  const auto key_bits = Take(key_fields, der::kBitString);
  if (!key_bits || !der::IsBitString(key_bits->content) || !key_fields.empty()) return std::nullopt;
  // Both identifiers are optional but ordered. If the subject's came before the issuer's, the
  // first pass would find nothing, the second would take the subject's, and the issuer's would
  // remain to fail the empty check below.
  for (const unsigned char unique_id : {der::kIssuerUniqueId, der::kSubjectUniqueId})
    if (const auto id = Take(fields, unique_id); id && !der::IsBitString(id->content)) return std::nullopt;
  if (const auto extensions = Take(fields, der::kCertificateExtensions);
      extensions && !isExtensions(extensions->content))
    return std::nullopt;
  if (!fields.empty()) return std::nullopt;
  // These views include each name's tag and length, not just its content.
  return CertificateNames{subject->whole, issuer->whole};
}

}  // namespace http
