// The topic catalog, fetched once and shared by the views that offer a topic list.
import * as api from './api.js';

let pending;
export function topics() {
  pending ??= api.catalog().then((doc) => doc.topics ?? []).catch((error) => { pending = undefined; throw error; });
  return pending;
}
