cp "$CASE_SOURCE/../modules_callgraph_jsonl/"*.pb* .
