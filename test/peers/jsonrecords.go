package main

import (
	"encoding/json"
	"fmt"
	"os"
	"strconv"

	"peers/plugin"
)

// The v3 API's page of service instances, with the members the plugin
// reads, in Go's own types: strings, records as values, lists as slices.
type ServiceInstancePage struct {
	Resources []ServiceInstance `json:"resources"`
	Included  struct {
		ServicePlans     []ServicePlan     `json:"service_plans"`
		ServiceOfferings []ServiceOffering `json:"service_offerings"`
	} `json:"included"`
}

type ServiceInstance struct {
	GUID          string `json:"guid"`
	Name          string `json:"name"`
	Type          string `json:"type"`
	DashboardURL  string `json:"dashboard_url"`
	Relationships struct {
		ServicePlan Relationship `json:"service_plan"`
	} `json:"relationships"`
}

type ServicePlan struct {
	GUID          string `json:"guid"`
	Name          string `json:"name"`
	Relationships struct {
		ServiceOffering Relationship `json:"service_offering"`
	} `json:"relationships"`
}

type ServiceOffering struct {
	GUID string `json:"guid"`
	Name string `json:"name"`
}

type Relationship struct {
	Data RelationshipData `json:"data"`
}

type RelationshipData struct {
	GUID string `json:"guid"`
}

// A document as Go reads it: its error, or what the plugin takes of it.
type reading struct {
	Error  string   `json:"error,omitempty"`
	Fields []string `json:"fields,omitempty"`
	// The instance lookup: how many resources bear the name, and of the one
	// that does, its record.
	Found    *int     `json:"found,omitempty"`
	Instance []string `json:"instance,omitempty"`
}

// writeJSONRecords reads documents as writeJSONVerdicts does and writes for
// each, as a line of JSON, what Go's encoding/json reads of it into the
// plugin's records: "prepare", the dashboard's response; "lookup NAME", the
// v3 API's page, with the instance called NAME and its plan and offering
// linked by GUID.
func writeJSONRecords(args []string) error {
	if len(args) == 0 || (args[0] == "lookup") != (len(args) == 2) || (args[0] != "lookup" && args[0] != "prepare") {
		return fmt.Errorf("usage: json-records prepare | json-records lookup NAME")
	}
	out := json.NewEncoder(os.Stdout)
	return eachDocument(func(document []byte) error {
		if args[0] == "prepare" {
			return out.Encode(readPrepare(document))
		}
		return out.Encode(readLookup(document, args[1]))
	})
}

func readPrepare(document []byte) reading {
	var record plugin.ResponseJSON
	if err := json.Unmarshal(document, &record); err != nil {
		return reading{Error: err.Error()}
	}
	return reading{Fields: []string{record.BackupGUID, record.EncryptionKey, record.Service, record.Plan}}
}

func readLookup(document []byte, name string) reading {
	var page ServiceInstancePage
	if err := json.Unmarshal(document, &page); err != nil {
		return reading{Error: err.Error()}
	}
	var named []ServiceInstance
	for _, resource := range page.Resources {
		if resource.Name == name {
			named = append(named, resource)
		}
	}
	found := len(named)
	if found != 1 {
		return reading{Found: &found}
	}
	instance := named[0]
	var plan ServicePlan
	for _, entry := range page.Included.ServicePlans {
		if guid := instance.Relationships.ServicePlan.Data.GUID; guid != "" && entry.GUID == guid {
			plan = entry
			break
		}
	}
	var offering ServiceOffering
	for _, entry := range page.Included.ServiceOfferings {
		if guid := plan.Relationships.ServiceOffering.Data.GUID; guid != "" && entry.GUID == guid {
			offering = entry
			break
		}
	}
	return reading{Found: &found, Instance: []string{instance.GUID, instance.Name, instance.DashboardURL,
		strconv.FormatBool(instance.Type == "user-provided"),
		instance.Relationships.ServicePlan.Data.GUID, plan.Name, offering.Name}}
}
