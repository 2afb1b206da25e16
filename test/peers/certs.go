package main

import (
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/asn1"
	"encoding/pem"
	"math/big"
	"net"
	"os"
	"time"
)

// The server certificate's flavours: "good" is issued by the throw-away
// CA for the loopback names; the others fail verification in their own way.
const (
	certGood       = "good"
	certExpired    = "expired"
	certSelfSigned = "self-signed"
	certWrongHost  = "wrong-host"
	// The loopback names, and the loopback addresses written as DNS names
	// and as the common name, but no IP address entry: it does not vouch
	// for a connection to an address.
	certDNSOnly = "dns-only"
)

var serverNames = []string{"localhost", "www.example.co.uk", "dashboard.test"}

// newCertificates makes a CA and a server certificate of the flavour
// asked for; it returns the server's key pair and the CA in PEM.
func newCertificates(flavour string) (tls.Certificate, []byte, error) {
	now := time.Now()
	caKey, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		return tls.Certificate{}, nil, err
	}
	caTemplate := &x509.Certificate{
		SerialNumber:          big.NewInt(1),
		Subject:               pkix.Name{CommonName: "Throw-away test CA"},
		NotBefore:             now.Add(-time.Hour),
		NotAfter:              now.Add(24 * time.Hour),
		IsCA:                  true,
		BasicConstraintsValid: true,
		KeyUsage:              x509.KeyUsageCertSign,
	}
	ca, err := createCertificate(caTemplate, caTemplate, &caKey.PublicKey, caKey)
	if err != nil {
		return tls.Certificate{}, nil, err
	}

	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		return tls.Certificate{}, nil, err
	}
	leaf := &x509.Certificate{
		SerialNumber: big.NewInt(2),
		Subject:      pkix.Name{CommonName: "dashboard"},
		NotBefore:    now.Add(-time.Hour),
		NotAfter:     now.Add(24 * time.Hour),
		DNSNames:     serverNames,
		IPAddresses:  []net.IP{net.ParseIP("127.0.0.1"), net.ParseIP("::1")},
		KeyUsage:     x509.KeyUsageDigitalSignature,
		ExtKeyUsage:  []x509.ExtKeyUsage{x509.ExtKeyUsageServerAuth},
	}
	parent, parentKey := ca, caKey
	switch flavour {
	case certExpired:
		leaf.NotBefore, leaf.NotAfter = now.Add(-48*time.Hour), now.Add(-24*time.Hour)
	case certSelfSigned:
		parent, parentKey = leaf, key
	case certWrongHost:
		leaf.DNSNames, leaf.IPAddresses = []string{"other.example"}, nil
	case certDNSOnly:
		leaf.Subject.CommonName = "127.0.0.1"
		leaf.DNSNames = append(append([]string{}, serverNames...), "127.0.0.1", "::1")
		leaf.IPAddresses = nil
	}
	signed, err := createCertificate(leaf, parent, &key.PublicKey, parentKey)
	if err != nil {
		return tls.Certificate{}, nil, err
	}
	pair := tls.Certificate{Certificate: [][]byte{signed.Raw}, PrivateKey: key}
	return pair, pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: ca.Raw}), nil
}

// createCertificate is x509.CreateCertificate, returning the certificate
// parsed, and signing again until both halves of the ECDSA signature take
// the full 32 bytes. Wine's crypt32 joins r and s without padding them to
// the curve's size, so about one signature in 128 (a half whose top byte is
// zero) fails its check there with CERT_TRUST_IS_NOT_SIGNATURE_VALID;
// Windows and OpenSSL take either.
func createCertificate(template, parent *x509.Certificate, pub *ecdsa.PublicKey, priv *ecdsa.PrivateKey) (*x509.Certificate, error) {
	for {
		der, err := x509.CreateCertificate(rand.Reader, template, parent, pub, priv)
		if err != nil {
			return nil, err
		}
		cert, err := x509.ParseCertificate(der)
		if err != nil {
			return nil, err
		}
		var signature struct{ R, S *big.Int }
		if _, err := asn1.Unmarshal(cert.Signature, &signature); err != nil {
			return nil, err
		}
		if signature.R.BitLen() > 248 && signature.S.BitLen() > 248 {
			return cert, nil
		}
	}
}

// newCertificatesWritingCA is newCertificates, the CA also written to
// caPath if it is not empty.
func newCertificatesWritingCA(flavour, caPath string) (tls.Certificate, error) {
	pair, caPEM, err := newCertificates(flavour)
	if err != nil || caPath == "" {
		return pair, err
	}
	return pair, os.WriteFile(caPath, caPEM, 0o644)
}
