// Package plugin holds the record of a prepared backup as the plugin's Go
// build declares it, in a package of the name that Go's decoder gives in its
// errors ("Go value of type plugin.ResponseJSON").
package plugin

// ResponseJSON is the dashboard's response to a prepare.
type ResponseJSON struct {
	BackupGUID    string `json:"backup_guid"`
	EncryptionKey string `json:"encryption_key"`
	Service       string `json:"service"`
	Plan          string `json:"plan"`
}
